#pragma once

#include <QCoroTask>
#include <QPointer>

#include "ui/alert_dialog.h"

class AppContext;
class Navigator;
class QLabel;
class QTimer;

// The automatic sign-out warning: counts down from 30 once a second and then
// signs out, unless the user stays ("Остаться" confirms the session) or closes
// it. Closing it in any way stops the count-down.
class StfAlertDialog final : public AlertDialog {
    Q_OBJECT
public:
    explicit StfAlertDialog(AppContext *app, Navigator *navigator, QWidget *parent = nullptr);

    int secondsLeft() const { return m_secondsLeft; }
    QTimer *timer() const { return m_timer; }
    QLabel *textLabel() const { return m_text; }
    // The count-down step, one second unless a test shortens it.
    void setTickInterval(int ms);

    static QString message(int secondsLeft);

private:
    void tick();
    void signOut();
    QCoro::Task<> stay();

    QPointer<AppContext> m_app;
    QPointer<Navigator> m_navigator;
    QTimer *m_timer;
    QLabel *m_text;
    int m_secondsLeft = 30;
    bool m_signedOut = false;
};

// Opens the warning over the top page and returns at once (the dialog, for tests).
StfAlertDialog *resumeMessage(Navigator *navigator, AppContext *app);
