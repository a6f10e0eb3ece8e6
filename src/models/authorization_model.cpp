/*
 * Signs the user in to a server over HTTP, loads the sections and pictures that belong to the
 * session, pings the server while the session lasts and tells it when the user leaves. A sign-in
 * by region runs token, user info, enter, client info, images and sections in turn; an own-server
 * sign-in asks for the routing value first, then enters and loads the sections. The steps share
 * url, veskWebSrv and licGUID, which must be set before a step that builds its address or headers
 * from them. Since the model can go or the sign-in be cancelled during a wait, steps check both on
 * resuming, before they touch members.
 */
#include "models/authorization_model.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include "models/app_context.h"
#include "platform/app_settings.h"
#include "models/page_host.h"
#include "data_parsers/form_parsers.h"
#include "data_parsers/logger.h"
#include "data_parsers/result.h"
#include "models/stored_records.h"
#include "json_models/json_background.h"
#include "json_models/json_reader.h"
#include "models/form_model.h"
#include "models/param_model.h"
#include "models/no_reply_text.h"

namespace {

const QString kErrorTitle = QStringLiteral("Ошибка");
const QString kNoServer = QStringLiteral("Сервер не отвечает!");
const QString kConnectionProblem = QStringLiteral("Проблема с интернет соединением!");
const QString kUnreadableReply = QStringLiteral("Не удалось прочитать ответ сервера");
const QString kProxyPortNotNumber = QStringLiteral("Порт прокси-сервера должен быть числом от 1 до 65535");
const QString kModelGone = QStringLiteral("model gone");

// A step of a sign-in that was cancelled, or of a model that went, meanwhile.
Failure signInEnded() { return Failure{FailureKind::Cancelled, QStringLiteral("sign-in ended")}; }
// A step whose reply (or its absence) was refused for why.
Failure stepFailure(const QString &why, const HttpResult &reply)
{
    // With a reply the transport did its work, so why is the whole failure; without one the
    // failure is built from the reply's transport error instead.
    return reply.replied ? Failure{why} : noReplyFailure(reply);
}

QByteArray utf8(const QString &s) { return s.toUtf8(); }

HttpHeaders jsonContentType()
{
    return HttpHeaders{qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))};
}

// "VeskWebSrv" and, withGuid, "LicGUID" after it: sent only while both the
// routing value and the GUID are set, else neither.
HttpHeaders routingHeaders(const QString &routing, const QString &guid, bool withGuid)
{
    HttpHeaders headers;
    if (routing.isEmpty() || guid.isEmpty())
        return headers;
    headers.emplaceBack("VeskWebSrv", utf8(routing));
    if (withGuid)
        headers.emplaceBack("LicGUID", utf8(guid));
    return headers;
}

// Parses a reply body that must be a JSON object, off the UI thread; a failure otherwise.
QCoro::Task<Result<std::shared_ptr<JsonDocument>>> parseObject(QByteArray body)
{
    using Parsed = std::shared_ptr<JsonDocument>;
    auto parse = [](const JsonDocument &doc) -> Result<Parsed> {
        // An array or a bare text is valid JSON but is refused here, so callers can look up
        // members of root() by name without testing its kind again.
        if (!doc.root().isObject())
            return Failure{QStringLiteral("reply is not a JSON object")};
        // The document stays whole: a copy shares its state.
        return std::make_shared<JsonDocument>(doc);
    };
    Result<Parsed> parsed = co_await readJsonInBackground<Parsed>(std::move(body), std::move(parse));
    co_return parsed;
}

// The region list: the version the list asks for and the regions with a
// usable web address, or why its entries did not read.
using RegionList = RegionListReply;

Result<RegionList> readRegionList(QByteArray bytes) { return RegionRows::read(std::move(bytes)); }

// "error"."content" of an enter reply, "" when there is none.
QString enterError(const JsonValue &root)
{
    // {"error":{"content":"No access"}} gives "No access". A content that is a number or null
    // gives "", which callers take as an enter without an error.
    const JsonValue content = root["error"]["content"];
    return content.isString() ? content.string() : QString();
}

// Entries "item0", "item1", ... in index order, up to the first missing or
// null one; an entry that is not text ends the list.
QStringList readIndexedList(const JsonValue &root)
{
    QStringList entries;
    // With item0, item1 and item3 present, the loop stops at the missing item2 and returns two
    // entries; item3 is not looked at.
    for (int i = 0;; ++i) {
        const std::string key = "item" + std::to_string(i);
        const JsonValue v = root[key];
        if (v.isAbsent())
            break;
        if (!v.isString()) {
            logger().e(QStringLiteral("list entry is not text: ") + QString::fromStdString(key));
            break;
        }
        logger().i(v.string());
        entries.append(v.string());
    }
    return entries;
}

} // namespace

AuthorizationModel::AuthorizationModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context)
{
    // imageRequest() assigns by index and does not grow the list, so each slot has to exist from
    // the start. An empty slot is one whose icon has not been asked for yet.
    for (int i = 0; i < kIconSlots; ++i)
        sectionIcons.append(QByteArray());
}

void AuthorizationModel::setListRegion(QList<VornaRegion> list)
{
    listRegion = std::move(list);
    emit changed();
}

// Null without a context. With one, the call makes the form model if this is its first use, so it
// is not a mere lookup.
FormModel *AuthorizationModel::formModel() const { return m_context ? &m_context->form() : nullptr; }

void AuthorizationModel::showError(QObject *context, const QString &text)
{
    emit errorMessage(kErrorTitle, text, context);
}

// Sends a GET through the session's client with the sign-in's cancel token, so that cancelSignIn()
// can abort a step waiting here. The icon and picture fetches pass false for logAddress, which
// keeps their addresses from being logged one by one.
QCoro::Task<HttpResult> AuthorizationModel::sessionGet(QUrl address, HttpHeaders headers, bool logAddress)
{
    if (logAddress)
        logger().i(address.toString());
    return httpSend(http, "GET", std::move(address), std::move(headers), {}, signInToken());
}

// The shared ending of a failed loading step: why goes to the log, while the user gets a text made
// from the reply. It ends the loading state but leaves m_signingIn alone, because the entry method
// that began the sign-in clears that flag.
void AuthorizationModel::stepFailed(QObject *context, const QString &why, const HttpResult &reply)
{
    logger().e(why);
    isLoaded();
    showError(context, stepFailureText(reply, kConnectionProblem));
    emit changed();
}

// ---------------------------------------------------------------- client

QCoro::Task<Result<>> AuthorizationModel::createHttpClient(QObject *context)
{
    // The new client is tested before it is stored. When the proxy settings give none, http and
    // the copies in the other models stay as they were.
    HttpClient client = httpClient(proxyData);
    if (!client) {
        logger().e(QStringLiteral("proxy port is not a number: ") + proxyData.port);
        showError(context, kProxyPortNotNumber);
        co_return Failure{kProxyPortNotNumber};
    }
    http = client;
    // The form session and the param model hold the client in fields of their own. Replacing it
    // only here would leave them sending through the previous proxy settings.
    if (m_context) {
        m_context->form().session().http = http;
        m_context->param().http = http;
    }
    co_return Result<>{};
}

void AuthorizationModel::warmConnection()
{
    // Before the sign-in there is no session's server yet.
    if (!url.isEmpty())
        httpWarm(http, QUrl(url));
}

// Sets the loading flag, in spite of a name that reads like a question; isLoaded() clears it. Both
// emit changed(), so a view needs no other signal to show or hide its progress.
void AuthorizationModel::isLoading()
{
    loading = true;
    emit changed();
}

void AuthorizationModel::isLoaded()
{
    loading = false;
    emit changed();
}

// Ends a running sign-in; without one it does nothing. Raising the run number is what stops the
// waiting steps: a sign-in that noted run 3 finds 4 when it resumes and returns without touching
// the model.
void AuthorizationModel::cancelSignIn()
{
    if (!m_signingIn)
        return;
    logger().i(QStringLiteral("sign-in cancelled"));
    // Marked before the aborts: a request's continuation may run inside cancel().
    ++m_signInRun;
    m_signingIn = false;
    // Moved out first, so the member is already empty when cancel() runs code of its own, and a
    // sign-in begun from there keeps the new token it stores. The local copy also keeps the token
    // alive until cancel() returns.
    const HttpCancelPtr token = std::move(m_signInCancel);
    if (token)
        token->cancel();
    isLoaded();
}

// Closes the session on the client's side only. The leave request, the ping timer and the stored
// url and GUID are not handled in this method; getRequestLeave() takes care of them.
void AuthorizationModel::logout()
{
    // First the form engine's session ends: the pages and pickers that close
    // below answer nothing, and what the server still sends is dropped.
    endFormSession();
    if (PageHost *host = m_context ? m_context->pageHost() : nullptr)
        host->popToRoot();
}

void AuthorizationModel::endFormSession()
{
    if (!m_context)
        return;
    m_context->form().session().endSession();
    m_context->param().endSession();
}

QCoro::Task<Result<>> AuthorizationModel::saveProxy()
{
    // Made before the first wait, because this may be destroyed by the time the coroutine resumes.
    // After a co_await, members may be used only once self has been tested; the coroutines below
    // that use members after a wait follow the same pattern.
    QPointer<AuthorizationModel> self(this);
    // Checked before the store is touched, so a port that does not read is reported at once and
    // the saved record stays as it was.
    if (!proxyData.portNumber()) {
        showError(nullptr, kProxyPortNotNumber);
        co_return Failure{kProxyPortNotNumber};
    }
    const StoreResult<> stored = co_await StoredRecords::saveProxy(proxyData);
    if (!self)
        co_return Failure{FailureKind::Gone, kModelGone};
    if (!stored) {
        const QString notStored = QStringLiteral("Не удалось сохранить пароль прокси-сервера");
        showError(nullptr, notStored);
        co_return Failure{notStored, stored.drawerText()};
    }
    emit changed();
    co_return Result<>{};
}

QCoro::Task<> AuthorizationModel::loadProxy()
{
    QPointer<AuthorizationModel> self(this);
    const auto stored = co_await StoredRecords::loadProxy();
    if (!self)
        co_return;
    // A failed load leaves the current proxyData in place. changed() is emitted in both cases, so
    // listeners must not take it as a sign that a stored proxy was found.
    if (stored)
        proxyData = *stored;
    emit changed();
}

// ---------------------------------------------------------------- region list

HttpClient AuthorizationModel::regionListClient() const
{
    // The session's own client comes first, so the list travels the same way as the other requests
    // once there is one.
    if (http)
        return http;
    // Before the session's client is built (or when its port did not read).
    if (HttpClient fromSetting = httpClient(proxyData))
        return fromSetting;
    // Reached when the proxy settings give no client either. The caller thus gets a client in any
    // case and needs no check of its own.
    return plainHttpClient();
}

// Loads the region list and compares the version it asks for with this application's. The regions
// are replaced only if the whole list read well; on a failure the user is told and the earlier
// regions stay.
QCoro::Task<> AuthorizationModel::requestGetHost(QObject *context)
{
    QPointer<AuthorizationModel> self(this);
    QPointer<QObject> ctx(context);
    const QUrl address(AppSettings::regionListUrl());
    logger().i(address.toString());
    const HttpClient client = regionListClient();
    const QByteArray method = "GET";
    const HttpHeaders headers = jsonContentType();
    HttpResult reply = co_await httpSend(client, method, address, headers);
    if (!self)
        co_return;
    // Success is told further down by why being empty, so each way to fail must leave a text in
    // it.
    QString why = reply.error;
    if (reply.replied) {
        QByteArray bytes = std::move(reply.body);
        Result<RegionList> read = co_await readBytesInBackground<RegionList>(std::move(bytes), readRegionList);
        if (!self)
            co_return;
        if (!read) {
            why = read.error();
        } else {
            appVersion = QCoreApplication::applicationVersion();
            // The versions are compared as plain text: "2.1" matches "2.1" but not "2.1.0", and a
            // list that asks for "any" accepts every build. This is settled even if the region
            // entries then fail to read.
            versionOk = appVersion == read->appVersion || read->appVersion == u"any";
            if (read->entriesFailure.isEmpty()) {
                // The old list has to be handed over before the assignment below puts the new one
                // in its place.
                releaseInBackground(regions);
                regions = std::move(read->regions);
            } else
                why = read->entriesFailure;
        }
    }
    // A refused certificate or a refusing proxy is not a connection to check: it is named.
    regionListCause = why.isEmpty() ? QString() : stepFailureText(reply, QString());
    if (!why.isEmpty()) {
        logger().e(QStringLiteral("region list: ") + why);
        showError(ctx, regionListCause.isEmpty()
                           ? QStringLiteral("Ошибка при загрузке списка регионов, проверьте интернет соединение")
                           : QStringLiteral("Ошибка при загрузке списка регионов. ") + regionListCause);
    }
    emit changed();
}

// Returns "" when the server answered and otherwise a text for the user. A reply with an error
// status counts as connected too, since only reachability is asked for. No member is used after
// the wait, so no guard on the model is needed.
QCoro::Task<QString> AuthorizationModel::checkConnection()
{
    const HttpClient client = regionListClient();
    const QByteArray method = "GET";
    const QUrl address(AppSettings::regionListUrl());
    const HttpHeaders headers = jsonContentType();
    const HttpResult reply = co_await httpSend(client, method, address, headers);
    if (reply.replied)
        co_return QString();
    logger().e(QStringLiteral("connection check: ") + reply.error);
    co_return stepFailureText(reply, QStringLiteral("Отсутствует интернет соединение"));
}

// ---------------------------------------------------------------- sign-in by region

void AuthorizationModel::beginSignIn()
{
    // The common start of the sign-ins. Callers first make sure that m_signingIn is false, and
    // they note m_signInRun after this call, not before, or their own steps would look cancelled.
    m_signingIn = true;
    // A new token for each sign-in, so that an abort meant for an earlier one cannot reach the
    // requests of this one.
    m_signInCancel = std::make_shared<HttpCancel>();
    ++m_signInRun;
    // getSectionList() appends, so entries left from an earlier sign-in would stay in front of the
    // new ones.
    sections.clear();
}

// Starts the sign-in by region: posts login and password, takes the routing value and GUID from
// the reply, then hands over to the user info and enter steps. A call made while another sign-in
// runs returns at once, without a message.
QCoro::Task<> AuthorizationModel::requestGetToken(QObject *context, User user)
{
    if (m_signingIn)
        co_return;
    QPointer<AuthorizationModel> self(this);
    QPointer<QObject> ctx(context);
    beginSignIn();
    const quint64 run = m_signInRun;
    isLoading();
    const QByteArray body =
        jsonObjectText({{QStringLiteral("UserName"), user.login}, {QStringLiteral("Password"), user.password}});
    // The version is added only when the user record has one: "7" gives
    // "/mobile~account?single=1&version=7", an empty one leaves just "single=1".
    QByteArray target = "/mobile~account?single=1";
    if (!user.version.isEmpty())
        target += "&version=" + queryValue(user.version);
    const QUrl address = requestUrl(user.url, target);
    logger().i(address.toString());
    const QByteArray method = "POST";
    const HttpHeaders none;
    const HttpCancelPtr cancel = signInToken();
    const HttpResult reply = co_await httpSend(http, method, address, none, body, cancel);
    // These exits leave m_signingIn alone on purpose. cancelSignIn() has already cleared it, and
    // by now it may belong to a newer sign-in that a reset here would unlock too early.
    if (!self || cancelledSince(run))
        co_return;
    QString why = reply.error;
    EnterInfo info;
    bool decoded = false;
    if (reply.replied && reply.status != 200) {
        // A server that answered with an error is told apart from one that could not be reached.
        logger().e(QStringLiteral("token: status ") + QString::number(reply.status));
        isLoaded();
        showError(ctx, QStringLiteral("Ошибка ") + QString::number(reply.status));
        // An early end that is not a cancel has to clear the flag, otherwise the check at the top
        // of each sign-in entry would turn away every later attempt.
        m_signingIn = false;
        co_return;
    }
    if (reply.replied) {
        // Asked first so that the reply is not turned into text when the log does not write.
        if (Logger::writes())
            logger().i(QStringLiteral("Get token: ") + reply.text());
        // Copied rather than moved out, because reply is still needed below to word the error
        // message.
        const QByteArray replyBytes = reply.body;
        const Result<std::shared_ptr<JsonDocument>> parsed = co_await parseObject(replyBytes);
        if (!self || cancelledSince(run))
            co_return;
        if (!parsed) {
            why = parsed.error();
        } else {
            const std::shared_ptr<JsonDocument> &doc = parsed.value();
            info = EnterInfo::fromJson(doc->root());
            // Asked after the fields were read, so that it covers the values just taken from the
            // document and not merely its syntax.
            decoded = doc->ok();
            if (!decoded)
                why = doc->error();
        }
    }
    // One exit for three cases: no reply, a body that is not a JSON object, and an object whose
    // fields did not read. The log gets the precise reason from why.
    if (!decoded) {
        logger().e(QStringLiteral("token: ") + why);
        isLoaded();
        showError(ctx, stepFailureText(reply, kNoServer));
        m_signingIn = false;
        co_return;
    }
    // Stored before the next steps run: requestGetUserInfo() puts the licGUID member into its
    // address, and the icon, picture and leave requests build on all three later.
    url = user.url;
    veskWebSrv = info.veskwebsrv;
    licGUID = info.licguid;
    // The comparison is exact. Any other non-empty status is taken as the server's own message and
    // shown word for word; an empty one is shown as a server that does not respond.
    if (info.status == u"ok") {
        co_await requestGetUserInfo(ctx, user);
        if (!self || cancelledSince(run))
            co_return;
        co_await requestEnter(ctx, info, user.url);
        if (!self || cancelledSince(run))
            co_return;
    } else {
        isLoaded();
        showError(ctx, info.status.isEmpty() ? kNoServer : info.status);
    }
    m_signingIn = false;
}

// Asks for the user's information with the licGUID member, so that must be set beforehand. The
// content of the reply is only logged: any answer counts as success, and a failure means there was
// none.
QCoro::Task<Result<>> AuthorizationModel::requestGetUserInfo(QObject *context, User user)
{
    QPointer<AuthorizationModel> self(this);
    QPointer<QObject> ctx(context);
    const quint64 run = m_signInRun;
    const QUrl address =
        requestUrl(user.url, "/mobile~project/GetUserInfo?LicGUID=" + queryValue(licGUID) + "&ConfigName=&UserName=");
    const HttpHeaders none;
    const HttpResult reply = co_await sessionGet(address, none);
    if (!self || cancelledSince(run))
        co_return signInEnded();
    if (!reply.replied) {
        logger().e(QStringLiteral("GetUserInfo: ") + reply.error);
        isLoaded();
        const QString told = stepFailureText(reply, QStringLiteral("Отсутствует интернет соединение!"));
        showError(ctx, told);
        // The kind comes from the transport failure, the text is the one the user has just seen,
        // and the raw transport error goes along as the detail.
        co_return Failure{noReplyFailure(reply).kind, told, reply.error};
    }
    logger().i(QStringLiteral("Get token: ") + reply.text());
    co_return Result<>{};
}

// Enters the project and then loads what the session needs, one request after another: client
// info, notifications, images, sections and, if there are sections, their bitmap. The order
// matters for the last two, because the bitmap step depends on what the section step has filled
// in.
QCoro::Task<> AuthorizationModel::requestEnter(QObject *context, EnterInfo info, QString serverAddress)
{
    QPointer<AuthorizationModel> self(this);
    QPointer<QObject> ctx(context);
    if (m_context) {
        // Given to both models before the first request, as the notification step below already
        // works through the form, and timerPing() later reads the identity from there. Mind the
        // order of the fields: the GUID comes before the routing value here, while EnterInfo has
        // them the other way round.
        const SessionIdentity session{serverAddress, info.licguid, info.veskwebsrv};
        m_context->form().session().sessionIdentity() = session;
        m_context->param().sessionIdentity() = session;
    }
    authorizationctx = context;
    const quint64 run = m_signInRun;

    // The names are sent empty in this sign-in, since the login and password went with the token
    // request. sendRequestGet() is the counterpart that fills them in.
    const QByteArray body = jsonObjectText({{QStringLiteral("ConfigName"), QString()},
                                            {QStringLiteral("UserName"), QString()},
                                            {QStringLiteral("Password"), QString()},
                                            {QStringLiteral("WorkPlace"), QString()}});
    const QUrl address = requestUrl(serverAddress, "/mobile~project/enter?LicGUID=" + queryValue(info.licguid) +
                                                       "&IP=" + queryValue(info.veskwebsrv));
    logger().i(address.toString());
    const QByteArray method = "POST";
    const HttpHeaders none;
    const HttpCancelPtr cancel = signInToken();
    const HttpResult reply = co_await httpSend(http, method, address, none, body, cancel);
    if (!self || cancelledSince(run))
        co_return;
    if (reply.replied && reply.status == 200) {
        const QByteArray replyBytes = reply.body;
        const Result<std::shared_ptr<JsonDocument>> parsed = co_await parseObject(replyBytes);
        if (!self || cancelledSince(run))
            co_return;
        if (parsed) {
            const std::shared_ptr<JsonDocument> &doc = parsed.value();
            const QString text = enterError(doc->root());
            if (!text.isEmpty())
                showError(ctx, text);
        } else {
            logger().e(QStringLiteral("enter: ") + parsed.error());
            isLoaded();
            showError(ctx, kConnectionProblem);
        }
    } else if (reply.replied) {
        logger().e(QStringLiteral("enter: status ") + QString::number(reply.status));
        showError(ctx, QStringLiteral("Ошибка ") + QString::number(reply.status));
    } else {
        logger().e(QStringLiteral("enter: ") + reply.error);
        isLoaded();
        showError(ctx, stepFailureText(reply, kConnectionProblem));
    }

    // From here on the results of the steps are not looked at: a step deals with its own failure,
    // and the chain is cut short only when the model is gone or the sign-in was cancelled.
    co_await setClientInfo(info, serverAddress);
    if (!self || cancelledSince(run))
        co_return;
    if (m_context) {
        const QString list = QStringLiteral("list");
        co_await m_context->form().notifications().handleNotification(list);
        if (!self || cancelledSince(run))
            co_return;
    }
    co_await getImageRequest(ctx, info, serverAddress);
    if (!self || cancelledSince(run))
        co_return;
    co_await getSectionList(ctx, info, serverAddress);
    if (!self || cancelledSince(run))
        co_return;
    // Without sections there is nothing for a bitmap to belong to, so that request is left out.
    if (!sections.isEmpty()) {
        co_await getSectionBitmap(ctx, info, serverAddress);
        if (!self || cancelledSince(run))
            co_return;
    }
    isLoaded();
}

// Tells the server about this device. The computer name comes from deviceInfo and is empty if that
// has no such entry. A failure is logged and returned but not shown to the user, unlike in the
// other steps.
QCoro::Task<Result<>> AuthorizationModel::setClientInfo(EnterInfo info, QString serverAddress)
{
    QPointer<AuthorizationModel> self(this);
    computerName = deviceInfo.value(QStringLiteral("computerName")).toString();
    const QString productName = deviceInfo.value(QStringLiteral("productName")).toString();
    HttpHeaders headers{{"Content-Type", "application/json"}, {"smart", "1"}};
    // The four headers go together or not at all: with the GUID or the routing value missing, just
    // the content type and "smart" are sent.
    if (!info.veskwebsrv.isEmpty() && !info.licguid.isEmpty()) {
        headers.emplaceBack("LicGUID", utf8(info.licguid));
        headers.emplaceBack("Host", utf8(clientInfoHost(serverAddress)));
        headers.emplaceBack("Port", utf8(clientInfoPort(serverAddress)));
        headers.emplaceBack("CVer", utf8(productName));
    }
    const quint64 run = m_signInRun;
    const QUrl address = requestUrl(serverAddress, "/mobile~project/SetClientInfo?Comp=" + queryValue(computerName));
    const HttpResult reply = co_await sessionGet(address, headers);
    if (!self || cancelledSince(run))
        co_return signInEnded();
    if (!reply.replied) {
        logger().e(QStringLiteral("SetClientInfo: ") + reply.error);
        isLoaded();
        co_return noReplyFailure(reply);
    }
    logger().i(reply.text());
    co_return Result<>{};
}

// Drops the scheme and its slashes and keeps the rest, port and path included: "//srv:8080" gives
// "srv:8080". An address without "//" comes back unchanged.
QString AuthorizationModel::clientInfoHost(const QString &serverAddress)
{
    const qsizetype slashes = serverAddress.indexOf(u"//");
    return slashes < 0 ? serverAddress : serverAddress.mid(slashes + 2);
}

// Reads the port as the last four characters: an address ending in ":8080" gives "8080". If they
// do not form a number, as in an address that ends with a name, the result is empty.
QString AuthorizationModel::clientInfoPort(const QString &serverAddress)
{
    const QString tail = serverAddress.right(4);
    bool isNumber = false;
    tail.toInt(&isNumber);
    return isNumber ? tail : QString();
}

QCoro::Task<Result<>> AuthorizationModel::getImageRequest(QObject *context, EnterInfo info, QString serverAddress)
{
    QPointer<AuthorizationModel> self(this);
    QPointer<QObject> ctx(context);
    const quint64 run = m_signInRun;
    const QUrl address = requestUrl(serverAddress, "/mobile~resources/GetImage?Handle=252501&Index=-1");
    const HttpHeaders headers = routingHeaders(info.veskwebsrv, info.licguid, true);
    const HttpResult reply = co_await sessionGet(address, headers);
    if (!self || cancelledSince(run))
        co_return signInEnded();
    // why holds the reason whichever check below fails. Success returns from inside the block, so
    // the code after it is the common failure exit; getSectionList() is built the same way.
    QString why = reply.error;
    if (reply.replied) {
        const QByteArray replyBytes = reply.body;
        const Result<std::shared_ptr<JsonDocument>> parsed = co_await parseObject(replyBytes);
        if (!self || cancelledSince(run))
            co_return signInEnded();
        if (!parsed) {
            why = parsed.error();
        } else {
            const std::shared_ptr<JsonDocument> &doc = parsed.value();
            const ImageList list = ImageList::fromJson(doc->root());
            if (!doc->ok())
                why = doc->error();
            else if (!list.images)
                why = QStringLiteral("reply has no Images");
            else {
                // The new images are added after those already there; positions in the list do not
                // change.
                images.append(*list.images);
                emit changed();
                co_return Result<>{};
            }
        }
    }
    stepFailed(ctx, QStringLiteral("GetImage: ") + why, reply);
    co_return stepFailure(why, reply);
}

QCoro::Task<Result<>> AuthorizationModel::getSectionList(QObject *context, EnterInfo info, QString serverAddress)
{
    QPointer<AuthorizationModel> self(this);
    QPointer<QObject> ctx(context);
    HttpHeaders headers;
    // The two headers are sent independently here, whereas routingHeaders() sends nothing unless
    // both values are set.
    if (!info.licguid.isEmpty())
        headers.emplaceBack("LicGUID", utf8(info.licguid));
    if (!info.veskwebsrv.isEmpty())
        headers.emplaceBack("VeskWebSrv", utf8(info.veskwebsrv));
    const quint64 run = m_signInRun;
    const QUrl address = requestUrl(serverAddress, "/mobile~project/GetSectionList?Simple=1&png=1&theme=" +
                                                       queryValue(QStringLiteral("Мобильная")) + "&Full=1");
    const HttpResult reply = co_await sessionGet(address, headers);
    if (!self || cancelledSince(run))
        co_return signInEnded();
    QString why = reply.error;
    if (reply.replied) {
        const QByteArray replyBytes = reply.body;
        const Result<std::shared_ptr<JsonDocument>> parsed = co_await parseObject(replyBytes);
        if (!self || cancelledSince(run))
            co_return signInEnded();
        if (!parsed) {
            why = parsed.error();
        } else {
            const std::shared_ptr<JsonDocument> &doc = parsed.value();
            const StructureModel model = StructureModel::fromJson(doc->root());
            if (!doc->ok())
                why = doc->error();
            else if (!model.sections)
                why = QStringLiteral("reply has no Sections");
            else {
                // Flattens one level of the tree, each parent right before its children: A with a1
                // and a2, followed by B, becomes A, a1, a2, B. Icons and pictures are fetched in
                // this order and found by position, so a change of order here shifts them as well.
                for (const Sections &top : *model.sections) {
                    sections.append(top);
                    sections.append(top.subSections);
                }
                emit changed();
                co_return Result<>{};
            }
        }
    }
    stepFailed(ctx, QStringLiteral("GetSectionList: ") + why, reply);
    co_return stepFailure(why, reply);
}

QCoro::Task<Result<>> AuthorizationModel::getSectionBitmap(QObject *context, EnterInfo info, QString serverAddress)
{
    QPointer<AuthorizationModel> self(this);
    QPointer<QObject> ctx(context);
    const quint64 run = m_signInRun;
    const QUrl address = requestUrl(serverAddress, "/mobile~config/GetSectionBitmap?ID=102&png=1");
    const HttpHeaders headers = routingHeaders(info.veskwebsrv, info.licguid, true);
    const HttpResult reply = co_await sessionGet(address, headers);
    if (!self || cancelledSince(run))
        co_return signInEnded();
    if (!reply.replied) {
        stepFailed(ctx, QStringLiteral("GetSectionBitmap: ") + reply.error, reply);
        co_return noReplyFailure(reply);
    }
    emit changed();
    co_return Result<>{};
}

// A sign-in whose routing value and GUID are already known, so the token request is skipped. From
// the user info step on it takes the same path as requestGetToken().
QCoro::Task<> AuthorizationModel::requestGosuslugiGetToken(QObject *context, User user, QString veskWebSrvValue,
                                                           QString guid)
{
    if (m_signingIn)
        co_return;
    QPointer<AuthorizationModel> self(this);
    QPointer<QObject> ctx(context);
    beginSignIn();
    const quint64 run = m_signInRun;
    isLoading();
    // The members are set before the first step, as requestGetUserInfo() reads licGUID from the
    // model and not from its arguments.
    url = user.url;
    veskWebSrv = veskWebSrvValue;
    licGUID = guid;
    // Built by position: status, routing value, GUID. "ok" stands in for the status a token reply
    // would have brought.
    EnterInfo info{QStringLiteral("ok"), veskWebSrvValue, guid};
    // Each step reports its own failure; the entry itself has nothing left to catch.
    co_await requestGetUserInfo(ctx, user);
    if (!self || cancelledSince(run))
        co_return;
    co_await requestEnter(ctx, info, user.url);
    if (!self || cancelledSince(run))
        co_return;
    m_signingIn = false;
}

QCoro::Task<> AuthorizationModel::imgAll()
{
    QPointer<AuthorizationModel> self(this);
    // The size is read again on each pass, because sections can be emptied during a wait, for
    // example by getRequestLeave(). changed() after each icon lets them appear one at a time.
    for (int i = 0; i < sections.size() && i < kIconSlots; ++i) {
        co_await imageRequest(i);
        if (!self)
            co_return;
        emit changed();
    }
}

QCoro::Task<> AuthorizationModel::imageRequest(int index)
{
    // The index must fit both lists: sections, for the address, and the fixed icon slots, for the
    // result. Anything else is ignored without a message.
    if (index < 0 || index >= sections.size() || index >= kIconSlots)
        co_return;
    QPointer<AuthorizationModel> self(this);
    HttpHeaders headers = jsonContentType();
    if (!veskWebSrv.isEmpty())
        headers.emplaceBack("VeskWebSrv", utf8(veskWebSrv));
    const QUrl address = requestUrl(url, "/web~" + utf8(sections.at(index).image));
    const HttpResult reply = co_await sessionGet(address, headers, false);
    if (!self)
        co_return;
    QByteArray bytes = reply.body;
    if (!reply.replied) {
        logger().e(QStringLiteral("icon: ") + reply.error);
        // A single zero byte marks a slot that was asked for but got no icon, which keeps it apart
        // from the empty slots made by the constructor. An empty body is treated the same way
        // below.
        bytes = QByteArray(1, '\0');
    }
    if (bytes.isEmpty())
        bytes = QByteArray(1, '\0');
    // Still in range after the wait, even if sections has shrunk meanwhile, since the slots were
    // created once for all kIconSlots.
    sectionIcons[index] = bytes;
}

// ---------------------------------------------------------------- own-server sign-in

QCoro::Task<std::optional<QStringList>> AuthorizationModel::fetchList(QByteArray address)
{
    // Shared by the three list requests. No value means that the request or the parse failed, and
    // callers then keep the list they had; an empty list means that the server answered without an
    // "item0", and it does replace the old one.
    QPointer<AuthorizationModel> self(this);
    // The callers have already percent-encoded the query values, so the bytes are read as an
    // encoded address; treating them as plain text could encode them a second time.
    const QUrl target = QUrl::fromEncoded(address, QUrl::TolerantMode);
    logger().i(target.toString());
    HttpHeaders headers;
    headers.emplaceBack("LicGUID", utf8(licGUID));
    const QByteArray method = "GET";
    // Sent without a cancel token: these lists are fetched outside a sign-in, so cancelSignIn()
    // does not touch them.
    const HttpResult reply = co_await httpSend(http, method, target, headers);
    if (!self)
        co_return std::nullopt;
    QString why = reply.error;
    std::shared_ptr<JsonDocument> doc;
    if (reply.replied) {
        const QByteArray replyBytes = reply.body;
        Result<std::shared_ptr<JsonDocument>> parsed = co_await parseObject(replyBytes);
        if (!self)
            co_return std::nullopt;
        if (parsed)
            doc = std::move(parsed).value();
        else
            why = parsed.error();
    }
    if (!doc) {
        logger().e(QStringLiteral("list: ") + why);
        co_return std::nullopt;
    }
    co_return readIndexedList(doc->root());
}

QCoro::Task<> AuthorizationModel::getConfigList(User user)
{
    QPointer<AuthorizationModel> self(this);
    const QByteArray address = utf8(urlHttp(user.url)) + "/mobile~project/getconfiglist";
    auto list = co_await fetchList(address);
    // Assigned only when the model is still there and the list was read, so a failed request does
    // not wipe the earlier choice.
    if (self && list)
        configList = *list;
}

QCoro::Task<> AuthorizationModel::getUserList(QString host, QString configName)
{
    QPointer<AuthorizationModel> self(this);
    const QByteArray address = utf8(urlHttp(host)) + "/mobile~project/getuserlist?ConfigName=" + queryValue(configName);
    auto list = co_await fetchList(address);
    if (self && list)
        userList = *list;
}

QCoro::Task<> AuthorizationModel::getWorkplaceList(QString host, QString configName, QString userName)
{
    QPointer<AuthorizationModel> self(this);
    const QByteArray address = utf8(urlHttp(host)) +
                               "/mobile~project/getworkplacelist?ConfigName=" + queryValue(configName) +
                               "&UserName=" + queryValue(userName);
    auto list = co_await fetchList(address);
    if (self && list)
        workplaceList = *list;
}

// Starts the own-server sign-in: asks the server for its routing value and passes it to
// sendRequestGet(), which enters. Like the sign-ins by region, it returns at once while another
// one runs.
QCoro::Task<> AuthorizationModel::getUserInfo(QObject *context, User user)
{
    if (m_signingIn)
        co_return;
    QPointer<AuthorizationModel> self(this);
    QPointer<QObject> ctx(context);
    beginSignIn();
    const quint64 run = m_signInRun;
    isLoading();
    url = urlHttp(user.url);
    authorizationctx = context;
    const QUrl address = requestUrl(url, "/mobile~project/GetUserInfo?ConfigName=" + queryValue(user.configName) +
                                             "&UserName=" + queryValue(user.login));
    logger().i(address.toString());
    HttpHeaders headers;
    headers.emplaceBack("LicGUID", utf8(licGUID));
    headers.emplaceBack("Content-Type", "application/json");
    const QByteArray method = "GET";
    const QByteArray noBody;
    const HttpCancelPtr cancel = signInToken();
    const HttpResult reply = co_await httpSend(http, method, address, headers, noBody, cancel);
    if (!self || cancelledSince(run))
        co_return;
    QString why = reply.error;
    QString routing;
    bool ok = false;
    // A failed sign-in always says so: a server that could not be reached, one
    // that answered with an error status (its code, as the enter step shows
    // it), or a reply that does not read.
    QString shown = kNoServer;
    // Picks the text for the user by how far the request got: status 500 shows "500", a 200 whose
    // body does not read shows kUnreadableReply, and with no reply the text stays kNoServer. why
    // is worded separately for the log.
    if (reply.replied && reply.status != 200) {
        why = QStringLiteral("status ") + QString::number(reply.status);
        shown = QString::number(reply.status);
    } else if (reply.replied) {
        shown = kUnreadableReply;
        const QByteArray replyBytes = reply.body;
        const Result<std::shared_ptr<JsonDocument>> parsed = co_await parseObject(replyBytes);
        if (!self || cancelledSince(run))
            co_return;
        if (!parsed) {
            why = parsed.error();
        } else {
            const std::shared_ptr<JsonDocument> &doc = parsed.value();
            routing = doc->root().text("Server");
            ok = doc->ok();
            if (!ok)
                why = doc->error();
        }
    }
    if (!ok) {
        logger().e(QStringLiteral("GetUserInfo: ") + why);
        isLoaded();
        showError(ctx, stepFailureText(reply, shown));
        m_signingIn = false;
        co_return;
    }
    // A value such as "srv:8080" is kept as it is, because encoding could change its colon; a
    // value without a colon is percent-encoded before it goes into a header.
    if (!routing.contains(u':'))
        routing = QString::fromLatin1(queryValue(routing));
    user.veskWebSrv = routing;
    // Has to be set before the call below, which reads the member for its header and its later
    // requests. The user record changed above is this coroutine's own copy.
    veskWebSrv = routing;
    co_await sendRequestGet(ctx, user);
    if (!self || cancelledSince(run))
        co_return;
    m_signingIn = false;
}

// Enters with the user's configuration, login, password and workplace, then loads the sections. It
// relies on url and veskWebSrv, which getUserInfo() stores before calling it.
QCoro::Task<> AuthorizationModel::sendRequestGet(QObject *context, User user)
{
    QPointer<AuthorizationModel> self(this);
    QPointer<QObject> ctx(context);
    if (m_context) {
        m_context->form().session().sessionIdentity() = sessionIdentity();
        m_context->param().sessionIdentity() = sessionIdentity();
    }
    HttpHeaders headers{{"LicGUID", utf8(licGUID)}, {"Content-Type", "application/json"}};
    if (!veskWebSrv.isEmpty())
        headers.emplaceBack("VeskWebSrv", utf8(veskWebSrv));
    mobileWorkplace = user.workplace == u"ЛКмоб";
    const QByteArray body = jsonObjectText({{QStringLiteral("ConfigName"), user.configName},
                                            {QStringLiteral("username"), user.login},
                                            {QStringLiteral("password"), user.password},
                                            {QStringLiteral("workplace"), user.workplace}});
    const quint64 run = m_signInRun;
    const QUrl address = requestUrl(url, "/mobile~project/enter");
    logger().i(address.toString());
    const QByteArray method = "POST";
    const HttpCancelPtr cancel = signInToken();
    const HttpResult reply = co_await httpSend(http, method, address, headers, body, cancel);
    if (!self || cancelledSince(run))
        co_return;
    if (!reply.replied) {
        // The transport's own words are English; the user gets them in Russian, the log keeps them.
        logger().e(QStringLiteral("enter: ") + reply.error);
        showError(ctx, stepFailureText(reply, kNoServer));
    } else if (reply.status != 200) {
        logger().e(QStringLiteral("enter: status ") + QString::number(reply.status));
        showError(ctx, QString::number(reply.status));
    } else {
        const QByteArray replyBytes = reply.body;
        const Result<std::shared_ptr<JsonDocument>> parsed = co_await parseObject(replyBytes);
        if (!self || cancelledSince(run))
            co_return;
        if (parsed) {
            const std::shared_ptr<JsonDocument> &doc = parsed.value();
            const QString text = enterError(doc->root());
            // An error text in a 200 reply is a refused sign-in: it is shown and no sections are
            // requested.
            if (!text.isEmpty()) {
                showError(ctx, text);
            } else {
                // The status is left empty because getSectionList() reads just the routing value
                // and the GUID.
                const EnterInfo session{QString(), veskWebSrv, licGUID};
                const QString base = url;
                co_await getSectionList(ctx, session, base);
                if (!self || cancelledSince(run))
                    co_return;
            }
        } else {
            logger().e(QStringLiteral("enter: ") + parsed.error());
            showError(ctx, kUnreadableReply);
        }
    }
    // Reached after a refused or failed enter as well, so the loading state ends either way.
    emit changed();
    isLoaded();
    // Not awaited: the sign-in finishes while the pictures are still arriving. After a failed
    // enter sections is empty, as beginSignIn() cleared it, and the call merely empties the old
    // pictures.
    loadImages();
}

QByteArray AuthorizationModel::placeholderPicture()
{
    // A 1x1 grey PNG.
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGO4AwAAsQCwGN8YKQAAAABJRU5ErkJggg==");
}

QCoro::Task<> AuthorizationModel::loadImages()
{
    QPointer<AuthorizationModel> self(this);
    pictures.clear();
    logger().i(QStringLiteral("load pictures"));
    // Iterates over a copy, since sections may be replaced during a wait and that would invalidate
    // the loop. The copy shares its data, so it costs little.
    const QList<Sections> list = sections;
    for (const Sections &s : list) {
        const QUrl address = requestUrl(url, "/web~" + utf8(s.image));
        const QString shown = url + QStringLiteral("/web~") + s.image;
        const QByteArray bytes = co_await fetchPicture(address, shown);
        // No bytes means the request failed, and the loop ends there instead of skipping one. That
        // keeps pictures aligned with the sections: if the third of four fails, the list holds the
        // first two, each at its section's index.
        if (!self || bytes.isEmpty())
            co_return;
        pictures.append(bytes);
        emit changed();
    }
}

QCoro::Task<QByteArray> AuthorizationModel::getImage(QString address) { return fetchPicture(QUrl(address), address); }

// Returns empty bytes only when there was no reply. An answer with an empty body becomes the
// placeholder, so loadImages() can go on and the section keeps its place. shown is the readable
// address for the log.
QCoro::Task<QByteArray> AuthorizationModel::fetchPicture(QUrl address, QString shown)
{
    const HttpHeaders headers = routingHeaders(veskWebSrv, licGUID, false);
    const HttpResult reply = co_await sessionGet(address, headers, false);
    if (!reply.replied) {
        logger().e(QStringLiteral("picture ") + shown + QStringLiteral(": ") + reply.error);
        co_return QByteArray();
    }
    co_return reply.body.isEmpty() ? placeholderPicture() : reply.body;
}

// ---------------------------------------------------------------- keep-alive and leave

void AuthorizationModel::timerPing(QObject *context)
{
    FormModel *form = formModel();
    // Copied once, when the timer starts. The ticks keep using the values of the session they were
    // started for, and pingTick() compares them with the form's current session to see whether
    // that one has ended.
    PingValues values;
    if (form)
        values = form->session().sessionIdentity();
    // One ping per session: a new start replaces the running timer.
    if (timer) {
        timer->stop();
        // Deleted later rather than at once, as this may be running inside a handler of that same
        // timer.
        timer->deleteLater();
    }
    auto *t = new QTimer(this);
    t->setInterval(m_pingInterval);
    QPointer<FormModel> formGuard(form);
    QPointer<QObject> ctx(context);
    // The task is not awaited, so a slow reply does not hold up the next tick. The form and the
    // context are held by guarded pointers, because either can go before a tick fires.
    connect(t, &QTimer::timeout, this, [this, values, formGuard, ctx] { pingTick(values, formGuard, ctx); });
    t->start();
    timer = t;
}

// Sends one ping and acts on what comes back: an end of session is announced by a signal, any
// other notification makes the form fetch its list again. Failures are just logged or dropped, and
// the next tick tries again.
QCoro::Task<> AuthorizationModel::pingTick(PingValues values, QPointer<FormModel> form, QPointer<QObject> context)
{
    QPointer<AuthorizationModel> self(this);
    HttpHeaders headers{{"Content-Type", "application/json"}, {"smart", "1"}};
    headers += routingHeaders(values.veskWebSrv, values.licGUID, false);
    const QUrl address =
        requestUrl(values.url, "/mobile~project/ping?LicGUID=" + queryValue(values.licGUID) + "&smart=1");
    const HttpResult reply = co_await sessionGet(address, headers);
    if (!self)
        co_return;
    // A ping answered after its session ended (signed out) is not read.
    if (form && !form->session().isSession(values))
        co_return;
    if (!reply.replied) {
        logger().e(QStringLiteral("ping: ") + reply.error);
        co_return;
    }
    if (reply.status != 200)
        co_return;
    // m_clock, when set, takes the place of the system time.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    // Hours 1..24, as a clock that shows midnight as 24.
    const int hour = now.time().hour() == 0 ? 24 : now.time().hour();
    // Half past midnight is logged as 24:30:00 and five past seven as 07:05:00; the hour is padded
    // by hand because it does not come from toString().
    logger().i(QStringLiteral("ping ") + values.url + u' ' + QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')) +
               now.toString(QStringLiteral(":mm:ss")));
    const QByteArray replyBytes = reply.body;
    const Result<std::shared_ptr<JsonDocument>> parsed = co_await parseObject(replyBytes);
    if (!self)
        co_return;
    // Asked a second time because parsing was another wait, during which the user may have signed
    // out.
    if (form && !form->session().isSession(values))
        co_return;
    if (!parsed)
        co_return;
    const std::shared_ptr<JsonDocument> &doc = parsed.value();
    const NotificationItem item = NotificationItem::fromJson(doc->root());
    if (!doc->ok())
        co_return;
    // A reply without an ID carries no notification, so it is logged and nothing is refreshed.
    if (item.iD.isEmpty()) {
        logger().i(reply.text());
        co_return;
    }
    // Matches the words anywhere in the command. The model does not sign out by itself here; that
    // is left to whoever listens to the signal.
    if (item.command.contains(u"token:exit")) {
        emit sessionEndAnnounced(context);
        co_return;
    }
    logger().i(QStringLiteral("Notifay ") + item.content);
    if (form) {
        const QString list = QStringLiteral("list");
        co_await form->notifications().handleNotification(list);
    }
}

// Asks the server about the session that the form holds, not the values of this model. The answer
// goes to the log and is not returned, so callers learn nothing from waiting for it. Without a
// form model no request is sent.
QCoro::Task<> AuthorizationModel::sessionIsActive(QObject *context)
{
    Q_UNUSED(context);
    FormModel *form = formModel();
    if (!form)
        co_return;
    HttpHeaders headers{{"Content-Type", "application/json"}, {"smart", "1"}};
    headers += routingHeaders(form->session().veskWebSrv, form->session().licGUID, false);
    const QUrl address = requestUrl(form->session().url,
                                    "/mobile~project/info?&LicGUID=" + queryValue(form->session().licGUID) + "&info=3");
    const HttpResult reply = co_await sessionGet(address, headers);
    if (!reply.replied)
        logger().e(QStringLiteral("info: ") + reply.error);
    else
        logger().i(QStringLiteral("info: ") + reply.text());
}

// A free function that owns its client, address and headers, so the request can finish after the
// model has cleared its session or has been destroyed.
static QCoro::Task<> sendLeave(HttpClient client, QUrl address, HttpHeaders headers)
{
    const QByteArray method = "GET";
    const HttpResult reply = co_await httpSend(std::move(client), method, address, headers);
    if (reply.replied)
        logger().i(reply.text());
    else
        logger().e(QStringLiteral("leave: ") + reply.error);
}

// Ends the session on this side and tells the server. The http client is kept, so the next sign-in
// can use it without building a new one.
void AuthorizationModel::getRequestLeave()
{
    sections = QList<Sections>();
    homeOpened = false;
    // Stopped before the session values are cleared, so that no further ping starts. Setting the
    // pointer to null lets a later timerPing() or a second leave find no timer.
    if (timer) {
        timer->stop();
        timer->deleteLater();
        timer = nullptr;
    }
    HttpHeaders headers{{"LicGUID", utf8(licGUID)}, {"Content-Type", "application/json"}};
    if (!veskWebSrv.isEmpty())
        headers.emplaceBack("VeskWebSrv", utf8(veskWebSrv));
    const QUrl address = requestUrl(url, "/mobile~project/leave");
    logger().i(address.toString());
    // Not awaited. The headers and the address were built above from the three values cleared
    // below, so the clearing has to stay after them, or the server would get a leave without its
    // GUID.
    sendLeave(http, address, headers);
    url.clear();
    veskWebSrv.clear();
    licGUID.clear();
}
