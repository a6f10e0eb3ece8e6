#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <QCoroTask>

#include <chrono>
#include <functional>

#include "data_parsers/result.h"
#include "json_models/autorization_entity/enter_info.h"
#include "json_models/autorization_entity/proxy_data.h"
#include "json_models/autorization_entity/region.h"
#include "json_models/autorization_entity/user.h"
#include "json_models/autorization_entity/vorna_region.h"
#include "json_models/image_list.h"
#include "json_models/structure_model.h"
#include "models/http_factory/http_client_factory.h"
#include "models/http_factory/http_send.h"
#include "models/session_identity.h"

class AppContext;
class FormModel;

// The server session: regions, own servers, sections and their icons, the
// session identity, the sign-in loading flag, the proxy settings, the one
// HTTP client and the ping. Error dialogs are asked for with errorMessage;
// a "context" is the screen on which they open.
// The session identity (url, licGUID, veskWebSrv) is its SessionIdentity.
class AuthorizationModel final : public QObject, public SessionIdentity {
    Q_OBJECT
public:
    static constexpr int kIconSlots = 50;

    explicit AuthorizationModel(AppContext *context = nullptr, QObject *parent = nullptr);

    RegionRows regions;
    // Why the last region list did not load when the cause is named (a refused
    // certificate, a refusing proxy); empty after a load and for a connection failure.
    QString regionListCause;
    QList<VornaRegion> listRegion;
    // Writes listRegion and notifies.
    void setListRegion(QList<VornaRegion> list);
    QList<Sections> sections; // each top section followed by its direct sub-sections
    QList<Images> images;
    QStringList configList;
    QStringList userList;
    QStringList workplaceList;
    QList<QByteArray> pictures;
    QList<QByteArray> sectionIcons; // kIconSlots slots; "" not fetched, one byte failed
    QPointer<QTimer> timer;         // the session ping
    bool loading = false;
    QString computerName;
    QVariantMap deviceInfo; // "computerName", "productName" are read
    QString pushToken = QStringLiteral("1");
    QString appVersion;
    bool versionOk = true;
    QString messageToken = QStringLiteral("i");
    bool homeOpened = false;
    QPointer<QObject> authorizationctx;
    HttpClient http;
    bool mobileWorkplace = false;
    bool vornaMode = false;
    ProxyData proxyData;

    // --- Client and proxy ---
    // Builds the session's client from proxyData and hands it to the form
    // engine. A port that is not a number keeps the old client and fails.
    QCoro::Task<Result<>> createHttpClient(QObject *context = nullptr);
    void isLoading();
    void isLoaded();
    // Ends the sign-in under way, if any: its requests are aborted, nothing
    // more of it is shown, and the loading flag comes down.
    void cancelSignIn();
    bool signingIn() const { return m_signingIn; }
    // Ends the form engine's session, then back to the first route.
    void logout();
    // Refuses a bad port with a message, storing nothing.
    QCoro::Task<Result<>> saveProxy();
    QCoro::Task<> loadProxy();

    // --- Region list ---
    QCoro::Task<> requestGetHost(QObject *context = nullptr);
    // Whether the region list's server answers: empty when it does, else
    // what to tell (the refusing proxy or certificate named).
    QCoro::Task<QString> checkConnection();

    // --- Sign-in by region and ESIA ---
    QCoro::Task<> requestGetToken(QObject *context, User user);
    QCoro::Task<Result<>> requestGetUserInfo(QObject *context, User user);
    QCoro::Task<> requestEnter(QObject *context, EnterInfo info, QString serverAddress);
    QCoro::Task<Result<>> setClientInfo(EnterInfo info, QString serverAddress);
    // SetClientInfo's "Host" (the address after its first "//") and "Port"
    // (its last four characters when they read as an integer, else "").
    static QString clientInfoHost(const QString &serverAddress);
    static QString clientInfoPort(const QString &serverAddress);
    QCoro::Task<Result<>> getImageRequest(QObject *context, EnterInfo info, QString serverAddress);
    QCoro::Task<Result<>> getSectionList(QObject *context, EnterInfo info, QString serverAddress);
    QCoro::Task<Result<>> getSectionBitmap(QObject *context, EnterInfo info, QString serverAddress);
    QCoro::Task<> requestGosuslugiGetToken(QObject *context, User user, QString veskWebSrv, QString guid);
    QCoro::Task<> imgAll();
    QCoro::Task<> imageRequest(int index);

    // --- Own-server sign-in ---
    QCoro::Task<> getConfigList(User user);
    QCoro::Task<> getUserList(QString host, QString configName);
    QCoro::Task<> getWorkplaceList(QString host, QString configName, QString userName);
    QCoro::Task<> getUserInfo(QObject *context, User user);
    QCoro::Task<> sendRequestGet(QObject *context, User user);
    QCoro::Task<> loadImages();
    QCoro::Task<QByteArray> getImage(QString address);

    // --- Registration and the ESIA organisation choice ---
    // The requests of the registration page and of the ESIA sheet's
    // organisation list; the screens read the replies.
    QCoro::Task<HttpResult> registrationOrganisations(QString serverAddress);
    QCoro::Task<HttpResult> registrationPersons(QString serverAddress, QString inn);
    QCoro::Task<HttpResult> registrationCreate(QString serverAddress, QByteArray body);
    static QString esiaStartAddress(const QString &serverAddress);
    static QString esiaEndAddress(const QString &serverAddress);
    // The names and SNILS as the ESIA page gave them; each is percent-encoded here.
    QCoro::Task<HttpResult> esiaOrganisation(QString serverAddress, QString ksp, QString snils, QString lastName,
                                             QString middleName, QString firstName);
    // The user is about to act: the session's connection is opened (and its
    // TLS handshake done) when none is kept, so that the request that follows
    // pays one round trip. Nothing is sent.
    void warmConnection();

    // --- Keep-alive and leave ---
    void timerPing(QObject *context = nullptr);
    QCoro::Task<> sessionIsActive(QObject *context = nullptr);
    void getRequestLeave();

    // The ping period (60 s) and the clock of its log line, for tests.
    void setPingInterval(std::chrono::milliseconds interval) { m_pingInterval = interval; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // The picture used for an own-server section whose picture is empty.
    static QByteArray placeholderPicture();

signals:
    void changed();
    // An error dialog is to be shown on context.
    void errorMessage(const QString &title, const QString &text, QObject *context);
    // The server announced the automatic sign-out ("token:exit" in a ping).
    void sessionEndAnnounced(QObject *context);

private:
    // The form and parameter models send nothing more for this session.
    void endFormSession();
    // The identity each ping of one timer sends.
    using PingValues = SessionIdentity;
    FormModel *formModel() const;
    void showError(QObject *context, const QString &text);
    // The client of the region list and the connection check: the session's,
    // so they go through the proxy the user switched on, as its requests do.
    HttpClient regionListClient() const;
    // A GET on the session's client, its address logged first unless told not to.
    QCoro::Task<HttpResult> sessionGet(QUrl address, HttpHeaders headers, bool logAddress = true);
    // The running sign-in's requests end with it: its cancel token, none outside a sign-in.
    HttpCancelPtr signInToken() const { return m_signingIn ? m_signInCancel : nullptr; }
    // Whether the sign-in that was running at run has been cancelled since.
    bool cancelledSince(quint64 run) const { return run != m_signInRun; }
    // A failed sign-in step: logged, loading cleared, the connection error
    // shown and listeners told; the sequence goes on.
    void stepFailed(QObject *context, const QString &why, const HttpResult &reply);
    // Picture bytes, the placeholder for an empty body, nothing on failure
    // (logged with shown as the address).
    QCoro::Task<QByteArray> fetchPicture(QUrl address, QString shown);
    void beginSignIn();
    QCoro::Task<> pingTick(PingValues values, QPointer<FormModel> form, QPointer<QObject> context);
    QCoro::Task<std::optional<QStringList>> fetchList(QByteArray address);

    AppContext *m_context;
    std::chrono::milliseconds m_pingInterval{60000};
    std::function<QDateTime()> m_clock;
    bool m_signingIn = false;
    HttpCancelPtr m_signInCancel;
    quint64 m_signInRun = 0;
};
