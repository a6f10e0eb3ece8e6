/*
 * Builds a password prompt and turns its closing into an optional string that can be awaited.
 * openPasswordDialog assembles the overlay and returns it already open; showPasswordDialog passes
 * that overlay to textResult and waits for the outcome. Pressing the confirm button hands the
 * typed text to done(), which is where the answer starts.
 */
#include "statement_widget/password_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/navigator.h"
#include "quorvit/ui/dialogs.h"

Overlay *openPasswordDialog(Navigator *navigator)
{
    if (!navigator)
        return nullptr;
    auto *dialog = new Overlay(Overlay::Kind::Dialog, navigator);
    dialog->setObjectName(QStringLiteral("passwordDialog"));
    dialog->setDismissible(true);
    QWidget *panel = dialog->panel();
    panel->setObjectName(QStringLiteral("passwordPanel"));
    panel->setAutoFillBackground(false);
    // Lets the stylesheet background be painted even on a plain QWidget. The selector below
    // matches the object name set above, so the two must change together.
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("#passwordPanel { background: white; border-radius: 10px; }"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 20, 20, 5);
    column->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("Введите пароль для\n доступа к контейнеру приватного ключа"));
    // The heading lookup in accessibility.cpp lists this object name; rename it in both places.
    title->setObjectName(QStringLiteral("passwordTitle"));
    // Read as the dialog's name reads it, so that it is not said twice.
    title->setAccessibleName(title->text().simplified());
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont f = title->font();
    f.setPixelSize(12);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    // Caps the title at ten text lines: with a line spacing of 15 px, at 150 px.
    title->setMaximumHeight(QFontMetrics(f).lineSpacing() * 10);
    column->addWidget(title);
    column->addSpacing(20);
    QLineEdit *field = passwordField(QColor(0xE6, 0xEC, 0xF0));
    column->addWidget(field);
    column->addSpacing(10);
    auto *confirm = new QPushButton(QStringLiteral("Подтвердить"));
    confirm->setObjectName(QStringLiteral("confirm"));
    confirm->setFlat(true);
    confirm->setAutoDefault(false);
    confirm->setCursor(Qt::PointingHandCursor);
    confirm->setStyleSheet(
        QStringLiteral("QPushButton { color: #6A93F5; border: none; padding: 8px 12px;"
                       " font-size: 14px; background: transparent; }"
                       " QPushButton:hover { background: rgba(106,147,245,25); border-radius: 4px; }"));
    // An empty field still answers with an empty string, which is how a confirmed blank differs
    // from a dismissal.
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, field] { dialog->done(field->text()); });
    column->addWidget(confirm, 0, Qt::AlignHCenter);
    column->addSpacing(5);
    navigator->open(dialog);
    field->setFocus();
    return dialog;
}

// A QCoro task starts running at the call, so the dialog is open by the time the caller gets the
// task; just the wait for the answer is suspended.
QCoro::Task<std::optional<QString>> showPasswordDialog(Navigator *navigator)
{
    Overlay *dialog = openPasswordDialog(navigator);
    co_return co_await textResult(dialog);
}
