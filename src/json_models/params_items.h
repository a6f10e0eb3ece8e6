#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class JsonValue;

// One entry of a value list.
struct Item {
    QString id = QStringLiteral("0");
    QString text;

    // "id" ("0" when missing), "text" required.
    static Item fromJson(const JsonValue &v);
    QJsonObject toJson() const;
    bool operator==(const Item &) const = default;
};

// A value list as an array; a plain text entry t stands for {"id": "0", "text": t}.
struct ParamsItems {
    QList<Item> Items;

    // "Items" required.
    static ParamsItems fromJson(const JsonValue &v);
    QJsonObject toJson() const;
};
