// Value lists and date ranges: served by their own requests,
// which this model does not offer yet. Each answers as "nothing found".

#include "data_parsers/logger.h"
#include "models/form_model.h"

#if __has_include("json_models/item_list_model.h")
#include "json_models/item_list_model.h"
#endif

namespace {
void notAvailable(const char *what)
{
    logger().i(QStringLiteral("%1: not available yet").arg(QLatin1StringView(what)));
}
} // namespace

QCoro::Task<> FormModel::getObjectValue(QString)
{
    pickList.clear();
    notAvailable("GetObjectValues");
    co_return;
}

#if __has_include("json_models/item_list_model.h")
QCoro::Task<ItemListModel> FormModel::loadElementList(QString)
{
    notAvailable("element list");
    co_return ItemListModel{};
}
#endif

QCoro::Task<QStringList> FormModel::getDialogParams(QString, QString)
{
    notAvailable("GetDialogParams");
    co_return QStringList();
}

QCoro::Task<QString> FormModel::setDateRange(QString, QString)
{
    notAvailable("SetDateRange");
    co_return QString();
}

QCoro::Task<> FormModel::elementEventAddress(QString, QString, QWidget *)
{
    notAvailable("address event");
    co_return;
}
