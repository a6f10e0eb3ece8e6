#pragma once

#include <QCoroTask>
#include <QPointer>

#include "ui/navigator.h"

class AppContext;
class QLineEdit;
class QPushButton;
class QToolButton;
class SheetHeader;

// "Смена пароля": current, new and confirmation fields; "Изменить" is enabled
// while the confirmation equals a non-empty new password.
class ChangePasswordWidget final : public Overlay {
    Q_OBJECT
public:
    ChangePasswordWidget(AppContext *app, Navigator *navigator, QWidget *parent = nullptr);

    QLineEdit *currentController() const { return m_current; }
    QLineEdit *newController() const { return m_new; }
    QLineEdit *confirmController() const { return m_confirm; }
    QPushButton *changeButton() const { return m_change; }
    bool disabled() const { return m_disabled; }

private:
    QWidget *field(const QString &hint, QLineEdit *edit);
    void check();
    void rebuild();

    QPointer<AppContext> m_app;
    QPointer<Navigator> m_navigator;
    SheetHeader *m_header;
    QLineEdit *m_current;
    QLineEdit *m_new;
    QLineEdit *m_confirm;
    QPushButton *m_change;
    QList<QToolButton *> m_eyes;
    bool m_disabled = true;
};

// Opens the sheet; completes when it closes.
QCoro::Task<> showChangePassword(Navigator *navigator, AppContext *app);
// The same, handing the sheet to the caller (tests).
ChangePasswordWidget *openChangePassword(Navigator *navigator, AppContext *app);
