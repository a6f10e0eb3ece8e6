#pragma once

// Taps on the painted rows of a RowListView, as a user makes them, and what
// assistive tools read of them.

#include <QAccessible>
#include <QTest>

#include "form_widgets/form_field_widget/row_list_view.h"

// Clicks row i (its inner button when onButton) after scrolling it into view.
inline bool tapRow(RowListView *list, int row, bool onButton = false)
{
    if (!list || row < 0 || row >= list->rowCount())
        return false;
    list->scrollToRow(row);
    const QRect rect = list->rowRect(row);
    const QRect button = list->buttonRect(row);
    if (onButton && button.isEmpty())
        return false;
    QPoint at = onButton ? button.center() : rect.center();
    if (!onButton && button.contains(at))
        at = QPoint(button.right() + 1 + (rect.right() - button.right()) / 2, button.top() + 4);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    return true;
}

// The accessible interface of row i of the list (null when there is none).
inline QAccessibleInterface *rowAccessible(RowListView *list, int row)
{
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(list);
    return view ? view->child(row) : nullptr;
}
