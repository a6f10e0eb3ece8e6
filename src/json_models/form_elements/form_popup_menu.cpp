#include "json_models/form_elements/form_popup_menu.h"

using namespace element_reader;

namespace {
// Entries of a menu or a menu item: text is a property, a "TMenuItem" object an
// entry, any other object is ignored and any other value fails the document.
auto menuEntries(QList<MenuItem> &items)
{
    return [&items](std::string_view, const JsonValue &v) {
        if (v.isString())
            return;
        if (v.isObject()) {
            if (v.stringViewAt("Type") == "TMenuItem")
                items.append(MenuItem::fromJson(v));
            return;
        }
        v.fail(QStringLiteral("expected text or an object"));
    };
}
} // namespace

LK_RECORD_SPECIAL_MEMBERS_DEFAULT(MenuItem);

MenuItem MenuItem::fromJson(const JsonValue &obj)
{
    static const Table<MenuItem> table{{
        {"Type", nullptr, &MenuItem::type, {}},
        {"Caption", nullptr, &MenuItem::caption, {}},
        {"Parent", nullptr, &MenuItem::parent, {}},
        {"Name", nullptr, &MenuItem::name, {}},
    }};
    MenuItem rec;
    read(table, obj, rec, true, menuEntries(rec.menuItems));
    return rec;
}

QJsonObject MenuItem::toJson() const
{
    return dump({{"Type", &type}, {"Caption", &caption}, {"Parent", &parent}, {"Name", &name}});
}

PopupMenu PopupMenu::fromJson(const JsonValue &obj)
{
    static const Table<PopupMenu> table{{
        {"Type", nullptr, &PopupMenu::type, {}},
        {"Left", nullptr, &PopupMenu::left, QStringLiteral("0")},
        {"Top", nullptr, &PopupMenu::top, QStringLiteral("0")},
        {"Width", nullptr, &PopupMenu::width, {}},
        {"Height", nullptr, &PopupMenu::height, {}},
        {"Name", nullptr, &PopupMenu::name, {}},
        {"MenuItem", nullptr, &PopupMenu::menuItem, {}},
    }};
    PopupMenu rec;
    read(table, obj, rec, true, menuEntries(rec.menuItems));
    return rec;
}

QJsonObject PopupMenu::toJson() const
{
    return dump({{"Type", &type},
                 {"Left", &left},
                 {"Top", &top},
                 {"Width", &width},
                 {"Height", &height},
                 {"Name", &name},
                 {"MenuItem", &menuItem}});
}
