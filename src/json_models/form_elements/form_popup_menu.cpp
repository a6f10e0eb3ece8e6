/*
 * Reads a popup menu with its tree of items. Both record types have a field table and pass the
 * same menuEntries handler to read, so a sub-menu goes from readMenuItem through menuEntries and
 * MenuItem::appendFromJson back to readMenuItem. Neither toJson writes menuItems, so the output
 * holds one level only.
 */
#include "json_models/form_elements/form_popup_menu.h"

#include "json_models/form_elements/element_reader.h"

using namespace element_reader;

namespace {
// Entries of a menu or a menu item: text is a property, a "TMenuItem" object an
// entry, any other object is ignored and any other value fails the document.
auto menuEntries(QList<MenuItem> &items)
{
    // Captures the list by reference, so the record must outlive the handler; both callers use it
    // within one read call.
    return [&items](std::string_view, const JsonValue &v) {
        if (v.isString())
            return;
        if (v.isObject()) {
            if (v.stringViewAt("Type") == "TMenuItem") {
                // Has to live until appendFromJson returns, because that call recurses for
                // sub-menus: for an item inside an item two guards exist at once. If ok() is
                // false, the item is left out.
                const NestingGuard guard(v);
                if (guard.ok())
                    MenuItem::appendFromJson(items, v);
            }
            return;
        }
        // Numbers, booleans, null and arrays end here.
        v.fail(QStringLiteral("expected text or an object"));
    };
}
} // namespace

LK_RECORD_SPECIAL_MEMBERS_DEFAULT(MenuItem);

namespace {
const Table<MenuItem> &menuItemTable()
{
    static const Table<MenuItem> table{{
        {"Type", nullptr, &MenuItem::type, {}},
        {"Caption", nullptr, &MenuItem::caption, {}},
        {"Parent", nullptr, &MenuItem::parent, {}},
        {"Name", nullptr, &MenuItem::name, {}},
    }};
    return table;
}

void readMenuItem(const JsonValue &obj, MenuItem &rec)
{
    // Sub-items go to rec.menuItems and not to the list that holds rec, so filling rec does not
    // make its own list grow.
    read(menuItemTable(), obj, rec, true, menuEntries(rec.menuItems));
}
} // namespace

LK_RECORD_READERS(MenuItem, menuItemTable, readMenuItem)

QJsonObject MenuItem::toJson() const
{
    return dump({{"Type", &type}, {"Caption", &caption}, {"Parent", &parent}, {"Name", &name}});
}

namespace {
const Table<PopupMenu> &popupMenuTable()
{
    // "MenuItem" is a property of the menu and fills menuItem; the entries themselves go to
    // menuItems.
    static const Table<PopupMenu> table{{
        {"Type", nullptr, &PopupMenu::type, {}},
        {"Left", nullptr, &PopupMenu::left, QStringLiteral("0")},
        {"Top", nullptr, &PopupMenu::top, QStringLiteral("0")},
        {"Width", nullptr, &PopupMenu::width, {}},
        {"Height", nullptr, &PopupMenu::height, {}},
        {"Name", nullptr, &PopupMenu::name, {}},
        {"MenuItem", nullptr, &PopupMenu::menuItem, {}},
    }};
    return table;
}

void readPopupMenu(const JsonValue &obj, PopupMenu &rec)
{
    read(popupMenuTable(), obj, rec, true, menuEntries(rec.menuItems));
}
} // namespace

LK_RECORD_READERS(PopupMenu, popupMenuTable, readPopupMenu)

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
