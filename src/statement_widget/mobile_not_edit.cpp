/*
 * Opens a one-button notice and returns without waiting for it to close. With no navigator it does
 * nothing.
 */
#include "statement_widget/mobile_not_edit.h"

#include "ui/navigator.h"
#include "ui/alert_dialog.h"

void mobileNotEdit(Navigator *navigator)
{
    if (!navigator)
        return;
    auto *d = new AlertDialog(QStringLiteral("Внимание"));
    d->setObjectName(QStringLiteral("mobileNotEdit"));
    d->setText(QStringLiteral("Редактирование в мобильной версии запрещено!"));
    d->addButton(QStringLiteral("ОК"), {});
    navigator->open(d);
}
