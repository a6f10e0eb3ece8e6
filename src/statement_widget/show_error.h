#pragma once

#include <QCoroTask>
#include <QString>

class Navigator;

namespace show_error {
// "Ошибка" with the given text and "Ок"; stays open on a tap beside it. Returns at once.
void showError(Navigator *navigator, const QString &text);
// "Сообщение" / "Документ не найден." with "Ок". Returns at once.
void showMessage(Navigator *navigator);
} // namespace show_error

// The update offer: yes only for "Да"; any other way of closing is no.
QCoro::Task<bool> showLinkMessage(Navigator *navigator);
