#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "models/form_data.h"
#include "json_models/autorization_entity/region.h"
#include "json_models/autorization_entity/user.h"

class AppContext;
class Navigator;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class LinkButton;
class ProgressButton;
class SigninField;
class Spinner;
class QPushButton;

// The sign-in screen by region: the region list first, then the sign-in
// with login and password, through ESIA, and the registration link, as the
// chosen region allows.
class Authorization final : public QWidget {
    Q_OBJECT
public:
    explicit Authorization(AppContext *context, FormData formData = FormData::empty(), QWidget *parent = nullptr);
    ~Authorization() override;

    FormData formData() const { return m_formData; }
    void setFormData(const FormData &formData) { m_formData = formData; }
    const User &user() const { return m_user; }
    bool regionListLoaded() const { return m_regionListLoaded; }

    QCoro::Task<> loadData();
    QCoro::Task<> loadRegion();
    QCoro::Task<> loadHttpClient();
    QCoro::Task<> selectRegion(Region region);
    // A region picked on another screen: applied once the stored record is read.
    void takeRegion(Region region);
    QCoro::Task<> awaitReturnValueFromNextScreen();
    QCoro::Task<> authorization(User user);
    QCoro::Task<> saveData();

    // Rebuilds the screen from the current state and models.
    void rebuild();

signals:
    // The sign-in mode may have changed: the start screen rebuilds.
    void startScreenRebuild();

private:
    void buildListView();
    void buildSignInView();
    void applyPalette();
    // The region list goes through the stored proxy: the client first.
    QCoro::Task<> start();
    // After a failed region list: load it again, or set the proxy and then load it.
    QCoro::Task<> reloadRegions();
    QCoro::Task<> onProxySettings();
    QCoro::Task<> onEnter();
    QCoro::Task<> onEsia();
    QCoro::Task<> onUpdate();
    void onRegister();
    Navigator *navigator() const;

    AppContext *m_ctx;
    FormData m_formData;
    User m_user;
    bool m_regionListLoaded = false;
    bool m_userLoaded = false;
    std::optional<Region> m_takenRegion;
    bool m_passwordHidden = true;
    bool m_connectionCheck = false;

    QStackedWidget *m_stack;
    // List view.
    Spinner *m_spinner;
    QScrollArea *m_listScroll;
    QWidget *m_listBox;
    QVBoxLayout *m_listLayout;
    QLabel *m_listHeading;
    QPushButton *m_retry;
    LinkButton *m_proxyLink;
    QList<QPushButton *> m_regionCards;
    // Sign-in view.
    QWidget *m_signIn;
    LinkButton *m_versionLine;
    QPushButton *m_esiaButton;
    QWidget *m_loginBlock;
    SigninField *m_login;
    SigninField *m_password;
    ProgressButton *m_enter;
    LinkButton *m_registerLink;
    LinkButton *m_changeLink;
};
