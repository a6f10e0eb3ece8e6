#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class JsonValue;

// One notification; also the whole reply of the session ping.
struct NotificationItem {
    QString iD;
    QString time;
    QString title;
    QString command;
    QString content;
    bool isSameDay = false;

    static NotificationItem fromJson(const JsonValue &map);
    QJsonObject toJson() const;
};

struct ItemsNPA {
    QList<NotificationItem> notificationItems;

    static ItemsNPA fromJson(const JsonValue &map);
    QJsonObject toJson() const;
};

// The reply of the notification-list request.
struct NotificationPA {
    ItemsNPA itemsNpa;

    static NotificationPA fromJson(const JsonValue &map);
    QJsonObject toJson() const;
};
