#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class JsonValue;

// One entry of a value list keyed by position.
struct ItemNumber {
    QString id = QStringLiteral("0");
    QString text;

    // "id" ("0" when missing), "text" required.
    static ItemNumber fromJson(const JsonValue &v);
    QJsonObject toJson() const;
    bool operator==(const ItemNumber &) const = default;
};

// A value list whose "Items" object holds the entries under "item0".."item98",
// taken in the order of the numbers.
struct ItemListModel {
    QList<ItemNumber> Items;

    static constexpr int kMaxItems = 99;

    static ItemListModel fromJson(const JsonValue &v);
    QJsonObject toJson() const;
};
