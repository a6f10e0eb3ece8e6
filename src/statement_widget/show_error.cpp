/*
 * Shows small alerts with fixed titles, each built, filled and opened on the given navigator. The
 * two in show_error return without waiting, while showLinkMessage awaits the pressed button and
 * reduces it to a bool. With no navigator, no dialog is made.
 */
#include "statement_widget/show_error.h"

#include <QLabel>
#include <QPointer>

#include "ui/navigator.h"
#include "ui/alert_dialog.h"

namespace show_error {

void showError(Navigator *navigator, const QString &text)
{
    if (!navigator)
        return;
    auto *d = new AlertDialog(QStringLiteral("Ошибка"));
    d->setObjectName(QStringLiteral("showError"));
    d->setDismissible(false);
    d->setText(text);
    // The button carries an empty answer because nothing here waits for it.
    d->addButton(QStringLiteral("Ок"), {});
    navigator->open(d);
}

void showMessage(Navigator *navigator)
{
    if (!navigator)
        return;
    auto *d = new AlertDialog(QStringLiteral("Сообщение"));
    d->setObjectName(QStringLiteral("showMessage"));
    d->setDismissible(false);
    d->setText(QStringLiteral("Документ не найден."));
    d->addButton(QStringLiteral("Ок"), {});
    navigator->open(d);
}

} // namespace show_error

QCoro::Task<bool> showLinkMessage(Navigator *navigator)
{
    if (!navigator)
        co_return false;
    auto *d = new AlertDialog(QStringLiteral("Сообщение"));
    d->setObjectName(QStringLiteral("showLinkMessage"));
    d->setTitlePointSize(18);
    QLabel *text = d->setText(QStringLiteral("Перейти в магазин приложений для обновления?"));
    QFont f = text->font();
    f.setPointSize(16);
    text->setFont(f);
    d->addButton(QStringLiteral("Нет"), false);
    d->addButton(QStringLiteral("Да"), true);
    const QVariant answer = co_await navigator->open(d);
    // An invalid answer converts to false, so only the button carrying true gives a yes.
    co_return answer.toBool();
}
