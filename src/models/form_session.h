#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoroTask>

#include <memory>

#include "data_parsers/result.h"
#include "json_models/reply_text.h"
#include "models/http_factory/http_client_factory.h"
#include "models/http_factory/http_send.h"
#include "models/load_model.h"

#include <QPointer>

#include "platform/platform_facilities.h"

class AppContext;
class HttpBodySource;
class PageHost;
class QObject;
class QWidget;
struct ButtonModel;
struct FormScreens;
struct FormServices;

// Logs a command step that has no screen or service bound (answered as cancelled).
void unbound(const char *what);

// What every family of the form session needs from the session itself: the
// request road (session headers, the session check, the session's HTTP
// client), the last reply text, the answers to a waiting server program and
// the screens its commands open. The form model provides it; the families
// hold it by reference and live no longer than the model.
class FormSession {
public:
    // A reply that arrived (any status), or why none came.
    using Reply = Result<HttpReply>;
    using Headers = HttpHeaders;

    ReplyText lastReply; // the last reply text or failure text

    // The request's own headers between the session's first two and "VeskWebSrv".
    virtual Headers requestHeaders(const Headers &own, bool withGuid = true) const = 0;
    // Every request of the session goes here: nothing is sent once the session
    // has ended, and a reply that comes after it ended is dropped. A stream,
    // when given, is the body in place of body; cancel ends the request. A
    // reply that never came fails with the transport's words as its message
    // and, as its details, what the user is told of it (noReplyText).
    virtual QCoro::Task<Reply> send(QByteArray method, QByteArray pathAndQuery, Headers headers, QByteArray body = {},
                                    std::shared_ptr<HttpBodySource> stream = {}, HttpCancelPtr cancel = {}) = 0;

    // The answers of a command to the server program that waits for it.
    virtual QCoro::Task<> emptyRequest(QWidget *context, QString requestID) = 0;
    virtual QCoro::Task<> postResumeRequest(QString value, QString key, QString requestID, QString recordIndex,
                                            QWidget *context) = 0;
    // The screens the commands open, and the widget a screen opens on when the command came without one.
    virtual FormScreens &screens() = 0;
    virtual QWidget *contextOr(QWidget *context) const = 0;
    // The work of commands that lives elsewhere (files, NFC, signing).
    virtual FormServices &services() = 0;
    // Folders, file share, browser, file dialog, NFC and camera of the platform.
    PlatformFacilities platform = PlatformFacilities::desktop();

    // The application's registry; null in tests that make the model alone.
    virtual AppContext *context() const = 0;
    // The window's stack of pages, the widget dialogs open on, and a push
    // that takes the page (deleted when there is no host).
    virtual PageHost *pageHost() const = 0;
    virtual QWidget *navigatorContext() const = 0;
    virtual bool pushPage(QWidget *page) = 0;
    // The application's busy flag: one wait more, one fewer, or a wait held
    // for as long as the hold lives (released once).
    virtual void blocked() = 0;
    virtual void unblocked() = 0;
    virtual BusyHold busy() = 0;
    // Plain dialogs titled "Информация" and "Ошибка" with one "ОК".
    virtual void showMsg(const QString &text, QObject *context = nullptr) = 0;
    virtual void showError(const QString &text, QObject *context = nullptr) = 0;
    // A reply handed to the command interpreter that nobody awaits; a failure
    // ends the chain (endFailedChain).
    virtual QCoro::Task<> handOver(ButtonModel reply, QPointer<QWidget> context) = 0;
    // A chain that broke off: closes its progress dialogs.
    virtual void endFailedChain() = 0;
    // The answer of a progress command: its reply's "Index" of "Count" moves the progress bar.
    virtual QCoro::Task<> emptyRequestProgress(QWidget *context, QString requestID) = 0;
    // A request whose reply is a command for the interpreter, awaited or handed
    // over; hold is the wait it keeps until the interpreter is done with the
    // reply. A reply that never came is told to the user (noReplyText); one
    // that cancel ended is dropped without a word.
    virtual QCoro::Task<Result<>> sendCommand(QByteArray method, QByteArray pathAndQuery, Headers headers,
                                              QByteArray body, QWidget *context, bool awaitInterpreter,
                                              bool progressAnswer = false, BusyHold hold = {},
                                              HttpCancelPtr cancel = {}) = 0;
    // An answer with this body to the waiting server program; setBusy raises the busy flag first.
    virtual QCoro::Task<> resumeRequest(QByteArray path, QByteArray body, QString requestID, QWidget *context,
                                        bool setBusy, bool progressAnswer) = 0;

protected:
    FormSession() = default;
    virtual ~FormSession() = default;
};
