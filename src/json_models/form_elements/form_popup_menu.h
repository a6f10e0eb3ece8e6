#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "json_models/form_elements/element_reader.h"

class JsonValue;

// One entry of a popup menu (Type "TMenuItem"), possibly with a sub-menu.
struct MenuItem final {
    LK_RECORD_SPECIAL_MEMBERS(MenuItem);

    QString type;
    QString caption;
    QString parent;
    QString name;
    QList<MenuItem> menuItems;

    static MenuItem fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static MenuItem &appendFromJson(QList<MenuItem> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};

// A context menu (Type "TPopupMenu") that elements open by its name. A menu
// whose type is "popNull" stands for no menu.
struct PopupMenu final {
    QString type;
    QString left;
    QString top;
    QString width;
    QString height;
    QString name;
    QString menuItem;
    QList<MenuItem> menuItems;

    static PopupMenu fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static PopupMenu &appendFromJson(QList<PopupMenu> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};
