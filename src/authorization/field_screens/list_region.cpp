/*
 * Keeps the user's server list in the model and in the settings in step. Loading decodes the
 * stored text into the model; adding, editing and deleting copy the model's list, change the copy
 * and pass it to store. There the settings are written first and the model takes the list last, so
 * listeners of the model run when the new text is already stored.
 */
#include "authorization/field_screens/list_region.h"

#include "platform/app_settings.h"
#include "data_parsers/logger.h"
#include "models/authorization_model.h"

namespace list_region {

namespace {

// Takes the list by value: it is encoded for the settings first, and only then moved into the
// model.
void store(AuthorizationModel &model, QList<VornaRegion> list)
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
    AppSettings::setValue(kKey, VornaRegion::encode(list));
    model.setListRegion(std::move(list));
}

} // namespace

void loadListRegion(AuthorizationModel &model)
{
    // A missing key reads as "[]", so a first start takes the ordinary decoding path and not the
    // error branch.
    const QString text = AppSettings::value(kKey, QStringLiteral("[]"));
    auto list = VornaRegion::decode(text);
    if (!list)
        logger().e(QStringLiteral("regionList is not a list of servers"));
    // Notifies also when nothing was read.
    model.setListRegion(list ? std::move(*list) : model.listRegion);
}

void saveListRegion(AuthorizationModel &model, const QString &name, const QString &host)
{
    QList<VornaRegion> list = model.listRegion;
    list.append(VornaRegion{name, host});
    store(model, std::move(list));
}

void editRegion(AuthorizationModel &model, int index, const QString &name, const QString &host)
{
    if (index < 0 || index >= model.listRegion.size())
        return;
    // The change is made on a copy; the model's own list stays as it was until store hands over
    // the new one.
    QList<VornaRegion> list = model.listRegion;
    list[index].host = host;
    list[index].name = name;
    store(model, std::move(list));
}

void deleteRegion(AuthorizationModel &model, int index)
{
    if (index < 0 || index >= model.listRegion.size())
        return;
    QList<VornaRegion> list = model.listRegion;
    list.removeAt(index);
    store(model, std::move(list));
}

} // namespace list_region
