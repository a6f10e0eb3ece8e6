#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>

#include "json_models/form_elements/form_popup_menu.h"

class QMenu;
class QWidget;
class ThemeModel;

// The popup menus of labels, buttons and gradient panels.
namespace element_popup_menu {

// A menu of type "popNull" stands for no menu.
bool hasMenu(const PopupMenu &menu);

// Called with the "Name" of the chosen leaf entry.
using Chosen = std::function<void(const QString &itemName)>;

// Builds the entries of the items into the menu: an item with sub-items opens
// a nested menu built the same way; a leaf, when chosen, closes the whole
// chain and calls chosen. Entries are 48 high in the theme's text colour.
void loadPopupMenu(QMenu *menu, const QList<MenuItem> &items, const ThemeModel &theme, const Chosen &chosen);

// Closes the menu when its owner hides (its page leaves or is covered); the
// menu, a child of the owner, stands on the owner's window.
void closeWithOwner(QMenu *menu, QWidget *owner);

// Opens the menu as a popup anchored to a 30 x 30 box at tapPosition (global),
// kept inside the owner's window. background is the menu colour, or invalid
// for the toolkit's default. The menu is deleted once it hides, and closes
// with its owner's page.
QMenu *showContextMenu(QWidget *owner, const PopupMenu &menu, QPoint tapPosition, const ThemeModel &theme,
                       const QColor &background, const Chosen &chosen);

} // namespace element_popup_menu
