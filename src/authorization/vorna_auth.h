#pragma once

#include <QCoroTask>
#include <QWidget>

#include "json_models/autorization_entity/region.h"
#include "json_models/autorization_entity/user.h"

class AppContext;
class CompletionField;
class LinkButton;
class Navigator;
class ProgressButton;
class QLabel;
class SigninField;

// The own-server sign-in: an own server, a configuration, a user, the
// password and a workplace, with completion from the server's lists.
class VornaAuth final : public QWidget {
    Q_OBJECT
public:
    explicit VornaAuth(AppContext *context, QWidget *parent = nullptr);
    // Leaving the screen ends a sign-in still under way.
    ~VornaAuth() override;

    const User &user() const { return m_user; }
    QString loginInput() const;
    QString passwordInput() const;
    QString configInput() const;
    QString workplaceInput() const;

    QCoro::Task<> loadHttpClient();
    QCoro::Task<> loadData();
    QCoro::Task<> saveData();
    QCoro::Task<> awaitReturnValueFrom();
    QCoro::Task<> awaitReturnValueFromNextScreen();
    QCoro::Task<> authorizationVorna(User user);

    void rebuild();

signals:
    void startScreenRebuild();
    // A region was picked under "Поменять регион" that leaves the Vorna mode:
    // the sign-in by region takes it.
    void regionChosen(const Region &region);
    // A sign-in press has run to its end (tests).
    void signInFinished();

private:
    QCoro::Task<> onEnter();
    Navigator *navigator() const;

    AppContext *m_ctx;
    User m_user;
    bool m_userListStale = true;
    bool m_workplaceListStale = true;
    bool m_passwordHidden = true;
    bool m_checking = false;
    // Changes when the server changes, so that a press waiting for its
    // connection check knows it is out of date.
    quint64 m_serverChoice = 0;

    LinkButton *m_serverLink;
    QLabel *m_connectTo;
    CompletionField *m_config;
    CompletionField *m_login;
    SigninField *m_password;
    CompletionField *m_workplace;
    ProgressButton *m_enter;
    LinkButton *m_changeLink;
};
