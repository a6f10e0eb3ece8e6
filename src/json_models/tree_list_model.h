#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class JsonValue;

// One row of a plain table or a group tree.
struct TreeItems {
    QString iD;                         // "ID": the answer when picked, the group ID when unfolded
    QString text;                       // "Text"
    QString leaf = QStringLiteral("0"); // "leaf": "1" has no children; also the indentation level

    static TreeItems fromJson(const JsonValue &v);
    QJsonObject toJson() const;
    bool operator==(const TreeItems &) const = default;
};

struct Tree {
    QList<TreeItems> treeItems; // "items", required

    static Tree fromJson(const JsonValue &v);
    QJsonObject toJson() const;
};

// The reply of the plain table and the group tree requests.
struct TreeListModel {
    // "Tree"; missing or null gives one empty row.
    Tree tree;

    static TreeListModel fromJson(const JsonValue &v);
    QJsonObject toJson() const;
};
