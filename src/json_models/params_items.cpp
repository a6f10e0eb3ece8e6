/*
 * Reads a required "Items" list whose entries are objects or bare texts, and writes it back with
 * objects only. Failures go to the document, leaving a partial model.
 */
#include "json_models/params_items.h"

#include <QJsonArray>

#include "json_models/json_reader.h"

Item Item::fromJson(const JsonValue &v)
{
    Item item;
    if (!v.isObject()) {
        v.fail(QStringLiteral("expected an object"));
        return item;
    }
    // A numeric id fails the document, since text() takes strings only; missing or null gives "0".
    item.id = v.text("id", QStringLiteral("0"));
    item.text = v.requiredText("text");
    return item;
}

QJsonObject Item::toJson() const { return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("text"), text}}; }

ParamsItems ParamsItems::fromJson(const JsonValue &v)
{
    ParamsItems model;
    if (!v.isObject()) {
        v.fail(QStringLiteral("expected an object"));
        return model;
    }
    const JsonValue items = v["Items"];
    if (!items.isArray()) {
        // A null list is present, so it reports "expected a list".
        items.fail(items.isMissing() ? QStringLiteral("required list is missing") : QStringLiteral("expected a list"));
        return model;
    }
    items.forEachElement([&model](const JsonValue &entry) {
        if (entry.isObject()) {
            model.Items.append(Item::fromJson(entry));
        } else if (entry.isString()) {
            // Bare text sets only the text; id keeps its default, and toJson() later writes the
            // entry as an object.
            Item item;
            item.text = entry.string();
            model.Items.append(item);
        } else {
            entry.fail(QStringLiteral("expected an object or text"));
        }
    });
    return model;
}

QJsonObject ParamsItems::toJson() const
{
    QJsonArray items;
    for (const Item &i : Items)
        items.append(i.toJson());
    return QJsonObject{{QStringLiteral("Items"), items}};
}
