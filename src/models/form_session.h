#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>

#include "data_parsers/result.h"
#include "json_models/reply_text.h"
#include "models/http_factory/http_client_factory.h"
#include "models/http_factory/http_send.h"
#include "models/load_model.h"
#include "models/session_identity.h"
#include "platform/platform_facilities.h"

class AppContext;
class HttpBodySource;
class PageHost;
class QWidget;

// Logs a command step that has no screen or service bound (answered as cancelled).
void unbound(const char *what);

// The form session's road to the server and to the window: who the session
// is (the identity the sign-in copies in), its one HTTP client, the session
// headers, every request with the session check, the last reply text, and the
// window's busy flag, stack of pages and plain dialogs. The form model owns
// it before its families, which hold it by reference.
class FormSession final : public QObject, public SessionIdentity {
    Q_OBJECT
public:
    // A reply that arrived (any status), or why none came.
    using Reply = Result<HttpReply>;
    using Headers = HttpHeaders;

    explicit FormSession(AppContext *context, QObject *parent = nullptr);

    HttpClient http; // the session's one HTTP client
    // Folders, file share, browser, file dialog, NFC and camera of the platform.
    PlatformFacilities platform = PlatformFacilities::desktop();

    // The application's registry; null in tests that make the model alone.
    AppContext *context() const { return m_context; }

    // The request's own headers between the session's first two ("LicGUID", "Content-Type") and "VeskWebSrv".
    Headers requestHeaders(const Headers &own, bool withGuid = true) const;
    // Session header set: "LicGUID", "Content-Type", and "VeskWebSrv" when set.
    Headers sessionHeaders() const { return requestHeaders({}); }
    // Every request of the session goes here: nothing is sent once the session
    // has ended, and a reply that comes after it ended is dropped. A stream,
    // when given, is the body in place of body; cancel ends the request. A
    // reply that never came fails with its kind, what the user is told of it
    // as its message and the transport's words as its details (noReplyFailure).
    QCoro::Task<Reply> send(QByteArray method, QByteArray pathAndQuery, Headers headers, QByteArray body = {},
                            std::shared_ptr<HttpBodySource> stream = {}, HttpCancelPtr cancel = {});

    // The last reply text or failure text, shown in the developer drawer.
    const ReplyText &lastReply() const { return m_lastReply; }
    void setLastReply(ReplyText text);

    // The window's stack of pages, the widget dialogs open on (context when
    // given), and a push that takes the page (deleted when there is no host).
    PageHost *pageHost() const;
    QWidget *navigatorContext() const;
    QWidget *contextOr(QWidget *context) const { return context ? context : navigatorContext(); }
    bool pushPage(QWidget *page);
    // The application's busy flag: one wait more, one fewer, or a wait held
    // for as long as the hold lives (released once).
    void blocked();
    void unblocked();
    BusyHold busy();
    // Plain dialogs titled "Информация" and "Ошибка" with one "ОК"; the
    // dialogs are built by the screens on messageRequested.
    void showMsg(const QString &text, QObject *context = nullptr);
    void showError(const QString &text, QObject *context = nullptr);

signals:
    void lastReplyChanged();
    // A plain message dialog is to be shown on context (title, text, one "ОК").
    void messageRequested(const QString &title, const QString &text, QObject *context);

private:
    AppContext *m_context;
    ReplyText m_lastReply;
};
