// Value lists, group trees and date ranges: served by their own requests,
// which this model does not offer yet. Each answers as "nothing found".

#include "data_parsers/logger.h"
#include "models/form_model.h"

namespace {
void notAvailable(const char *what)
{
    logger().i(QStringLiteral("%1: not available yet").arg(QLatin1StringView(what)));
}
} // namespace

QCoro::Task<> FormModel::getGroupTree(std::optional<QString>, QString, int)
{
    notAvailable("GetGroupTree");
    co_return;
}
