#pragma once

#include <QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <QPointer>
#include <QString>

#include "ui/navigator.h"
#include "json_models/autorization_entity/user.h"

class AppContext;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class SheetHeader;
class WebView;

// One organisation offered by the ESIA end page.
struct Organizaton {
    qint64 ksp = 0;
    QString orgname;
};

// What follows a sign-in through the sheet, on the sign-in screen `context`
// (the caller's: start the session, open the home screen).
using EsiaSignedIn = std::function<void(AppContext *app, QWidget *context)>;

// The ESIA sign-in sheet: the server's ESIA pages in a web view. The session
// values are taken only from a page whose address starts with the server's
// end address, and only once.
class WindowsContainerWidget final : public Overlay {
    Q_OBJECT
public:
    WindowsContainerWidget(AppContext *app, User user, QWidget *context, EsiaSignedIn signedIn,
                           QWidget *parent = nullptr);
    ~WindowsContainerWidget() override;

    const User &user() const { return m_user; }
    // The web view's widget; null when the web-view module could not be loaded.
    QWidget *webView() const;
    const QList<Organizaton> &orgs() const { return m_orgs; }
    QString snils() const { return m_snils; }
    QString lastName() const { return m_lastName; }
    QString middleName() const { return m_middleName; }
    QString firstName() const { return m_firstName; }
    bool orgsLoaded() const { return m_orgsLoaded; }
    bool finished() const { return m_finished; }
    // The shown end page is being read.
    bool reading() const { return m_reading; }

    QString startAddress() const;
    QString endAddress() const;

    QCoro::Task<> initPlatformState();
    // Reads the shown end page.
    QCoro::Task<> esiaOrg();
    QCoro::Task<> esiaRequest(QString ksp, QString snils);
    QCoro::Task<> esiaLogIn(QString guid, QString veskWebSrv);
    void esiaError(QString text);

    // The JSON part of an end page's body text: from the first "{" up to the
    // first "<" after it.
    static QByteArray jsonPart(const QString &bodyText, bool *ok);

signals:
    // The end page has been read (tests).
    void endPageRead();

private:
    void rebuild();
    void onLoadFinished(bool ok);
    Navigator *navigator() const;
    // Closed, or going away: nothing more is started.
    bool closed() const { return m_destroying || isFinished(); }

    QPointer<AppContext> m_app;
    User m_user;
    QPointer<QWidget> m_context;
    EsiaSignedIn m_signedIn;
    std::unique_ptr<WebView> m_view;
    QList<Organizaton> m_orgs;
    QString m_snils;
    QString m_lastName, m_middleName, m_firstName;
    bool m_orgsLoaded = false;
    bool m_finished = false;
    bool m_watching = false;
    bool m_reading = false;
    bool m_requesting = false;
    bool m_destroying = false; // a wait that ends now starts nothing

    SheetHeader *m_header;
    QStackedWidget *m_body;
    QWidget *m_orgPage;
    QVBoxLayout *m_orgLayout;
    QList<QWidget *> m_orgButtons;
};

// Opens the ESIA sheet over the sign-in screen `context`; completes when the
// sheet closes.
QCoro::Task<> gosuslugiDialog(AppContext *app, QWidget *context, User user, EsiaSignedIn signedIn);
// The same, handing the sheet to the caller (tests).
WindowsContainerWidget *openGosuslugiDialog(AppContext *app, QWidget *context, const User &user, EsiaSignedIn signedIn);
