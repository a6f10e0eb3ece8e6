/*
 * Runs a count-down dialog that ends in one of two ways. Each timer tick lowers the number and
 * rewrites the text until signOut() logs out, while stay() confirms the session and then closes
 * the dialog. The signed-out flag is shared by both paths, so whichever finishes late does nothing
 * more.
 */
#include "statement_widget/exit_warning.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "ui/sheet_kit.h"
#include "models/authorization_model.h"
#include "models/theme_model.h"

StfAlertDialog::StfAlertDialog(AppContext *app, Navigator *navigator, QWidget *parent)
    : AlertDialog(QStringLiteral("Внимание"), parent), m_app(app), m_navigator(navigator), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("resumeMessage"));
    setDismissible(true);
    const ThemeColors c = ThemeColors::of(app->theme());
    setColors(c.background, c.accent, c.accent);
    m_text = setText(message(m_secondsLeft));
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont f = m_text->font();
    f.setPixelSize(16);
    m_text->setFont(f);

    QPushButton *stayButton = addButton(QStringLiteral("Остаться"), {});
    // Drops the connections addButton() made to this dialog, so that a click does not close it
    // before the session has been confirmed.
    stayButton->disconnect(this);
    connect(stayButton, &QPushButton::clicked, this, [this] { stay(); });
    QPushButton *leaveButton = addButton(QStringLiteral("Выйти"), {});
    leaveButton->disconnect(this);
    connect(leaveButton, &QPushButton::clicked, this, &StfAlertDialog::signOut);

    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &StfAlertDialog::tick);
    connect(this, &Overlay::finished, m_timer, &QTimer::stop);
    m_timer->start();
}

QString StfAlertDialog::message(int secondsLeft)
{
    return QStringLiteral("Через ") + QString::number(secondsLeft) +
           QStringLiteral(" секунд произойдет автоматический выход из системы. Продолжить работу?");
}

void StfAlertDialog::setTickInterval(int ms)
{
    m_timer->setInterval(ms);
    // Starting a running timer restarts its interval, but a finished dialog must not begin
    // counting again.
    if (!isFinished())
        m_timer->start();
}

void StfAlertDialog::tick()
{
    if (isFinished())
        return;
    // Starting from 30, the first tick shows 29 and the thirtieth reaches 0 and signs out.
    --m_secondsLeft;
    m_text->setText(message(m_secondsLeft));
    m_text->setAccessibleName(m_text->text());
    // The dialog's description is its text, as it counts down.
    setAccessibleDescription(m_text->text());
    if (m_secondsLeft < 1)
        signOut();
}

void StfAlertDialog::signOut()
{
    m_timer->stop();
    if (m_signedOut)
        return;
    m_signedOut = true;
    // The logout may delete this dialog, so only the weak pointer may be consulted after it.
    QPointer<StfAlertDialog> self(this);
    if (m_app)
        m_app->authorization().logout();
    // The sign-out takes the pages above the first route with it; a warning
    // over the first route itself closes here, so it can never sign out twice.
    if (self)
        done({});
}

QCoro::Task<> StfAlertDialog::stay()
{
    if (m_signedOut || !m_app)
        co_return;
    QPointer<StfAlertDialog> self(this);
    QPointer<AppContext> app = m_app;
    Navigator *navigator = m_navigator.data();
    // The count-down goes on during this wait. If it runs out first, the flag is set and the
    // closing below is skipped. Members are reached through the weak pointer from here on.
    co_await app->authorization().sessionIsActive(navigator);
    if (self && !self->m_signedOut)
        self->done({});
}

StfAlertDialog *resumeMessage(Navigator *navigator, AppContext *app)
{
    if (!navigator || !app)
        return nullptr;
    auto *d = new StfAlertDialog(app, navigator, navigator);
    navigator->open(d);
    return d;
}
