/*
 * Reads a dialog description from JSON as a tree: the model holds items, and an item holds the
 * values it offers. Each level checks that it was given an object, reports a mismatch through
 * fail() and returns what it has so far. The result is thus always a usable object, and whether
 * the reading succeeded has to be asked of the document. Writing back covers the model and its
 * items, but not the items' values.
 */
#include "json_models/dialog_params_model.h"

#include <QJsonArray>

#include "json_models/json_reader.h"

namespace {
// On false the failure is already reported, so callers simply return their default object.
bool expectObject(const JsonValue &v)
{
    if (v.isObject())
        return true;
    v.fail(QStringLiteral("expected an object"));
    return false;
}
} // namespace

DialogValues DialogValues::fromJson(const JsonValue &v)
{
    DialogValues value;
    if (!expectObject(v))
        return value;
    // The id may be missing and is then "0", but an entry without a text is a failure.
    value.id = v.text("id", QStringLiteral("0"));
    value.text = v.requiredText("text");
    return value;
}

QJsonObject DialogValues::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("text"), text}};
}

DialogItems DialogItems::fromJson(const JsonValue &v)
{
    DialogItems item;
    if (!expectObject(v))
        return item;
    item.iD = v.text("ID");
    item.name = v.text("Name");
    item.shortName = v.text("ShortName");
    item.level = v.text("Level", QStringLiteral("0"));
    item.editStyle = v.text("EditStyle", QStringLiteral("0"));
    item.objRef = v.text("ObjRef");
    item.value = v.text("Value");
    item.options = v.text("Options", QStringLiteral("0"));
    item.checkState = v.text("CheckState");
    item.onEdit = v.text("OnEdit");
    item.onChange = v.text("OnChange");
    const JsonValue values = v["Values"];
    // Values are optional, so an item without them is complete at this point.
    if (values.isAbsent())
        return item;
    if (!values.isObject()) {
        values.fail(QStringLiteral("expected an object"));
        return item;
    }
    // A member comes as a bare string or as an object with id and text. For "1": "Yes" the entry
    // gets the text "Yes", and the key "1" is dropped, so the id keeps its default.
    values.forEachMember([&item](const QString &, const JsonValue &member) {
        if (member.isString()) {
            DialogValues entry;
            entry.text = member.string();
            item.values.append(entry);
        } else {
            // A number or a list also lands here; it is reported as a failure, yet an empty entry
            // is still appended.
            item.values.append(DialogValues::fromJson(member));
        }
    });
    return item;
}

// The item's values are not written, so an item read back from this object has an empty list of
// them.
QJsonObject DialogItems::toJson() const
{
    return QJsonObject{{QStringLiteral("ID"), iD},
                       {QStringLiteral("Name"), name},
                       {QStringLiteral("ShortName"), shortName},
                       {QStringLiteral("Level"), level},
                       {QStringLiteral("EditStyle"), editStyle},
                       {QStringLiteral("ObjRef"), objRef},
                       {QStringLiteral("Value"), value},
                       {QStringLiteral("Options"), options},
                       {QStringLiteral("CheckState"), checkState},
                       {QStringLiteral("OnChange"), onChange},
                       {QStringLiteral("OnEdit"), onEdit}};
}

DialogParamsModel DialogParamsModel::fromJson(const JsonValue &v)
{
    DialogParamsModel model;
    if (!expectObject(v))
        return model;
    model.path = v.requiredText("Path");
    model.caption = v.text("Caption");
    model.nextID = v.requiredText("NextID");
    model.version = v.requiredText("Version");
    const JsonValue items = v["Items"];
    // Unlike an item's values, this list is required; the two messages tell a missing key from a
    // value of another kind. The texts read above stay in the returned model.
    if (!items.isArray()) {
        items.fail(items.isMissing() ? QStringLiteral("required list is missing") : QStringLiteral("expected a list"));
        return model;
    }
    // An entry that fails is appended too, with its defaults, so the item count does not show
    // whether all were read.
    items.forEachElement([&model](const JsonValue &entry) { model.items.append(DialogItems::fromJson(entry)); });
    return model;
}

QJsonObject DialogParamsModel::toJson() const
{
    // Items are written in list order, which keeps their sequence when the result is read again.
    QJsonArray list;
    for (const DialogItems &i : items)
        list.append(i.toJson());
    return QJsonObject{{QStringLiteral("Path"), path},
                       {QStringLiteral("Caption"), caption},
                       {QStringLiteral("NextID"), nextID},
                       {QStringLiteral("Version"), version},
                       {QStringLiteral("Items"), list}};
}
