#include "authorization/field_screens/list_region.h"

#include "platform/app_settings.h"
#include "data_parsers/logger.h"
#include "models/authorization_model.h"

namespace list_region {

namespace {

void store(AuthorizationModel &model)
{
    // A stored text that does not read as a list is kept aside once, so the
    // write below does not lose it.
    if (AppSettings::contains(kKey)) {
        const QString old = AppSettings::value(kKey);
        if (!VornaRegion::decode(old)) {
            AppSettings::setValue(kBackupKey, old);
            logger().e(QStringLiteral("regionList unreadable; kept under ") + kBackupKey);
        }
    }
    AppSettings::setValue(kKey, VornaRegion::encode(model.listRegion));
    emit model.changed();
}

} // namespace

void loadListRegion(AuthorizationModel &model)
{
    const QString text = AppSettings::value(kKey, QStringLiteral("[]"));
    if (auto list = VornaRegion::decode(text))
        model.listRegion = *list;
    else
        logger().e(QStringLiteral("regionList is not a list of servers"));
    emit model.changed();
}

void saveListRegion(AuthorizationModel &model, const QString &name, const QString &host)
{
    model.listRegion.append(VornaRegion{name, host});
    store(model);
}

void editRegion(AuthorizationModel &model, int index, const QString &name, const QString &host)
{
    if (index < 0 || index >= model.listRegion.size())
        return;
    model.listRegion[index].host = host;
    model.listRegion[index].name = name;
    store(model);
}

void deleteRegion(AuthorizationModel &model, int index)
{
    if (index < 0 || index >= model.listRegion.size())
        return;
    model.listRegion.removeAt(index);
    store(model);
}

} // namespace list_region
