#include "json_models/tree_list_model.h"

#include <QJsonArray>

#include "json_models/json_reader.h"

TreeItems TreeItems::fromJson(const JsonValue &v)
{
    TreeItems row;
    if (!v.isObject()) {
        v.fail(QStringLiteral("expected an object"));
        return row;
    }
    row.iD = v.text("ID");
    row.text = v.text("Text");
    row.leaf = v.text("leaf", QStringLiteral("0"));
    return row;
}

QJsonObject TreeItems::toJson() const
{
    return QJsonObject{{QStringLiteral("ID"), iD}, {QStringLiteral("Text"), text}, {QStringLiteral("leaf"), leaf}};
}

Tree Tree::fromJson(const JsonValue &v)
{
    Tree tree;
    if (!v.isObject()) {
        v.fail(QStringLiteral("expected an object"));
        return tree;
    }
    const JsonValue items = v["items"];
    if (!items.isArray()) {
        items.fail(items.isMissing() ? QStringLiteral("required list is missing") : QStringLiteral("expected a list"));
        return tree;
    }
    items.forEachElement([&tree](const JsonValue &entry) { tree.treeItems.append(TreeItems::fromJson(entry)); });
    return tree;
}

QJsonObject Tree::toJson() const
{
    QJsonArray items;
    for (const TreeItems &r : treeItems)
        items.append(r.toJson());
    return QJsonObject{{QStringLiteral("items"), items}};
}

TreeListModel TreeListModel::fromJson(const JsonValue &v)
{
    TreeListModel model;
    if (!v.isObject()) {
        v.fail(QStringLiteral("expected an object"));
        return model;
    }
    const JsonValue tree = v["Tree"];
    if (tree.isAbsent()) {
        model.tree.treeItems.append(TreeItems{});
        return model;
    }
    model.tree = Tree::fromJson(tree);
    return model;
}

QJsonObject TreeListModel::toJson() const { return QJsonObject{{QStringLiteral("Tree"), tree.toJson()}}; }
