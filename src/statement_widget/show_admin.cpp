/*
 * Asks for the developer password and stores the yes or no as the form's admin mode. showAdmin
 * puts the field made by passwordField into an alert, opens it and awaits the result;
 * askDeveloperMode awaits showAdmin and passes the answer to the form switches. The typed text is
 * compared inside the button handler, so what the dialog and both coroutines hand on is a bool.
 */
#include "statement_widget/show_admin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include "models/app_context.h"
#include "platform/app_settings.h"
#include "ui/navigator.h"
#include "ui/sheet_kit.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "ui/alert_dialog.h"
#include "ui/keyboard_focus.h"

namespace {

// The field with its eye button, framed with rounded corners.
QWidget *passwordField(const ThemeColors &c, QLineEdit **editOut)
{
    // The frame is returned without a parent, so the caller has to place it. The edit handed out
    // through editOut belongs to the frame and lives no longer than it does.
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("adminPasswordFrame"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setStyleSheet(
        QStringLiteral("#adminPasswordFrame { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(cssColor(c.fill), cssColor(c.border)));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 4, 4, 4);
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("adminPassword"));
    edit->setAccessibleName(QStringLiteral("Пароль разработчика"));
    edit->setEchoMode(QLineEdit::Password);
    // The outer frame draws one border round both the field and the eye, so the field draws none.
    edit->setFrame(false);
    edit->setMinimumHeight(36);
    edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: %1; lineedit-password-character: 8226; }")
            .arg(cssColor(c.text)));
    row->addWidget(edit, 1);
    auto *eye = new QToolButton;
    eye->setObjectName(QStringLiteral("adminEye"));
    eye->setAutoRaise(true);
    eye->setIconSize(QSize(24, 24));
    eye->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // Derives the icon and the texts from the echo mode, so it has to run after each change of
    // that mode. The colours are captured by copy because the lambda outlives this call.
    auto showState = [eye, edit, c] {
        const bool hidden = edit->echoMode() == QLineEdit::Password;
        eye->setIcon(homeIcon(hidden ? QStringLiteral("eye") : QStringLiteral("eye_off"), c.text));
        eye->setAccessibleName(hidden ? QStringLiteral("Показать пароль") : QStringLiteral("Скрыть пароль"));
        eye->setToolTip(eye->accessibleName());
    };
    QObject::connect(eye, &QToolButton::clicked, edit, [edit, showState] {
        // The mode flips first, so that showState() reads the new one: from Password to Normal,
        // the button then shows "eye_off" and offers to hide.
        edit->setEchoMode(edit->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
        showState();
    });
    showState();
    row->addWidget(eye);
    *editOut = edit;
    return frame;
}

} // namespace

QCoro::Task<bool> showAdmin(Navigator *navigator, AppContext *app)
{
    // A missing navigator counts as a no, so askDeveloperMode then switches admin mode off.
    if (!navigator || !app)
        co_return false;
    const ThemeColors c = ThemeColors::of(app->theme());
    auto *d = new AlertDialog(QStringLiteral("Введите пароль разработчика"), navigator);
    d->setObjectName(QStringLiteral("showAdmin"));
    d->setDismissible(true);
    QFont title = d->titleLabel()->font();
    title.setPixelSize(16);
    d->titleLabel()->setFont(title);
    d->setColors(c.background, c.accent, c.accent);
    QLineEdit *edit = nullptr;
    d->setContent(passwordField(c, &edit));
    auto *ok = d->addButton(QStringLiteral("Ок"), false);
    // The answer is decided here, so the typed text goes nowhere else.
    ok->disconnect(d);
    // Has to come after the disconnect above: d is the context of this connection too, so an
    // earlier one would be dropped with the rest. The comparison is exact, with case and spaces
    // counting.
    QObject::connect(ok, &QPushButton::clicked, d,
                     [d, edit] { d->done(edit->text() == AppSettings::developerPassword()); });
    // Enter goes through click(), so both ways of confirming share one handler.
    QObject::connect(edit, &QLineEdit::returnPressed, ok, &QPushButton::click);
    keyboard_focus::keepReturn(edit);
    PendingResult pending = navigator->open(d);
    // Focus has to be set before the co_await, as what follows it runs only after the dialog has
    // finished.
    edit->setFocus();
    const QVariant answer = co_await pending;
    // An invalid answer converts to false, so closing without a result is a no.
    co_return answer.toBool();
}

QCoro::Task<> askDeveloperMode(Navigator *navigator, AppContext *app)
{
    // The context may be destroyed while the dialog waits; the guard is checked after the await
    // for that reason.
    QPointer<AppContext> context(app);
    const bool answer = co_await showAdmin(navigator, app);
    if (!context)
        co_return;
    context->form().switches().setAdminMode(answer);
}
