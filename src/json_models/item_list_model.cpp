/*
 * Reads the numbered entries "item0", "item1" and so on under "Items" into a plain list, and
 * writes the list back with fresh numbers.
 */
#include "json_models/item_list_model.h"

#include <QJsonArray>

#include <string>

#include "json_models/json_reader.h"

ItemNumber ItemNumber::fromJson(const JsonValue &v)
{
    ItemNumber item;
    if (!v.isObject()) {
        v.fail(QStringLiteral("expected an object"));
        return item;
    }
    // A missing id becomes "0", so ids need not be unique.
    item.id = v.text("id", QStringLiteral("0"));
    item.text = v.requiredText("text");
    return item;
}

QJsonObject ItemNumber::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("text"), text}};
}

ItemListModel ItemListModel::fromJson(const JsonValue &v)
{
    ItemListModel model;
    if (!v.isObject()) {
        v.fail(QStringLiteral("expected an object"));
        return model;
    }
    const JsonValue items = v["Items"];
    if (items.isAbsent())
        return model;
    if (!items.isObject()) {
        items.fail(QStringLiteral("expected an object"));
        return model;
    }
    // Looked up by number, so the list follows the numbers, not the member order.
    for (int i = 0; i < kMaxItems; ++i) {
        const std::string key = "item" + std::to_string(i);
        // Gaps don't end the search: item0 and item2 become positions 0 and 1. Numbers from
        // kMaxItems upward are not looked up.
        const JsonValue entry = items[key];
        if (entry.isAbsent())
            continue;
        // An entry that isn't an object is reported but still appended, as a blank item.
        model.Items.append(ItemNumber::fromJson(entry));
    }
    return model;
}

QJsonObject ItemListModel::toJson() const
{
    QJsonObject items;
    // Numbers follow the list position, so a former item2 may leave as item1.
    for (qsizetype i = 0; i < Items.size(); ++i)
        items.insert(QStringLiteral("item") + QString::number(i), Items.at(i).toJson());
    return QJsonObject{{QStringLiteral("Items"), items}};
}
