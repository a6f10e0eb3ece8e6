/*
 * Converts notification records to and from JSON, nested as {"Items":{"items":[...]}}. Readers
 * return what they could build and record failures in the document, so callers check ok() before
 * using a result.
 */
#include "json_models/notification.h"

#include <QJsonArray>

#include "json_models/json_reader.h"

NotificationItem NotificationItem::fromJson(const JsonValue &map)
{
    NotificationItem n;
    // Key lookup is case-sensitive: "content" is lower case, unlike its neighbours. isSameDay is
    // neither read nor written and keeps its default.
    n.iD = map.text("ID");
    n.time = map.text("Time");
    n.title = map.text("Title");
    n.command = map.text("Command");
    n.content = map.text("content");
    return n;
}

QJsonObject NotificationItem::toJson() const
{
    QJsonObject o;
    o.insert(u"ID", iD);
    o.insert(u"Time", time);
    o.insert(u"Title", title);
    o.insert(u"Command", command);
    o.insert(u"content", content);
    return o;
}

ItemsNPA ItemsNPA::fromJson(const JsonValue &map)
{
    ItemsNPA n;
    const JsonValue v = map["items"];
    // An absent list is a valid empty one; only another kind fails.
    if (v.isAbsent())
        return n;
    if (!v.isArray()) {
        v.fail(QStringLiteral("items is not a list"));
        return n;
    }
    // A bad entry is skipped and the loop goes on, but the document has failed by then.
    v.forEachElement([&](const JsonValue &e) {
        if (!e.isObject())
            e.fail(QStringLiteral("notification is not an object"));
        else
            n.notificationItems.append(NotificationItem::fromJson(e));
    });
    return n;
}

QJsonObject ItemsNPA::toJson() const
{
    QJsonArray a;
    for (const NotificationItem &i : notificationItems)
        a.append(i.toJson());
    QJsonObject o;
    o.insert(u"items", a);
    return o;
}

NotificationPA NotificationPA::fromJson(const JsonValue &map)
{
    NotificationPA n;
    const JsonValue v = map["Items"];
    if (v.isAbsent())
        return n;
    // Checked here because ItemsNPA::fromJson() would take a non-object for an empty list.
    if (!v.isObject()) {
        v.fail(QStringLiteral("Items is not an object"));
        return n;
    }
    n.itemsNpa = ItemsNPA::fromJson(v);
    return n;
}

QJsonObject NotificationPA::toJson() const
{
    QJsonObject o;
    o.insert(u"Items", itemsNpa.toJson());
    return o;
}
