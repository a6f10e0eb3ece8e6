#pragma once

#include <QPoint>

class QMenu;
class QWidget;

// The fixed menu of pictures named with "Popupmenu": "Изменить",
// "Отправить" and "Удалить" (values 1, 2 and 3). A choice closes the menu and
// nothing else happens.
namespace popup_menu_dialog {

// Opens the menu next to the owner at the global position; deleted once it hides.
QMenu *show(QWidget *owner, QPoint globalPosition);

} // namespace popup_menu_dialog
