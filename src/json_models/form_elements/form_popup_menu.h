#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "json_models/form_text.h"

#include "json_models/form_elements/record_members.h"

class JsonValue;

// One entry of a popup menu (Type "TMenuItem"), possibly with a sub-menu.
struct MenuItem final {
    LK_RECORD_SPECIAL_MEMBERS(MenuItem);

    FormText type;
    FormText caption;
    FormText parent;
    FormText name;
    QList<MenuItem> menuItems;

    static MenuItem fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static MenuItem &appendFromJson(QList<MenuItem> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};

Q_DECLARE_TYPEINFO(MenuItem, Q_RELOCATABLE_TYPE);

// A context menu (Type "TPopupMenu") that elements open by its name. A menu
// whose type is "popNull" stands for no menu.
struct PopupMenu final {
    FormText type;
    FormText left;
    FormText top;
    FormText width;
    FormText height;
    FormText name;
    FormText menuItem;
    QList<MenuItem> menuItems;

    static PopupMenu fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static PopupMenu &appendFromJson(QList<PopupMenu> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};

Q_DECLARE_TYPEINFO(PopupMenu, Q_RELOCATABLE_TYPE);
