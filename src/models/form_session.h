#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoroTask>

#include <memory>

#include "json_models/reply_text.h"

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

// Outcome of handling one reply: a failure text when a step failed.
struct EventResult {
    bool ok = true;
    QString error;
};

// What every family of the form session needs from the session itself: the
// request road (session headers, the session check, the session's HTTP
// client), the last reply text, the answers to a waiting server program and
// the screens its commands open. The form model provides it; the families
// hold it by reference and live no longer than the model.
class FormSession {
public:
    struct Reply {
        bool ok = false; // a reply arrived (any status)
        int status = 0;
        QByteArray body;
        QString error; // why no reply came
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    ReplyText lastReply; // the last reply text or failure text

    // The request's own headers between the session's first two and "VeskWebSrv".
    virtual Headers requestHeaders(const Headers &own, bool withGuid = true) const = 0;
    // Every request of the session goes here: nothing is sent once the session
    // has ended, and a reply that comes after it ended is dropped. A stream,
    // when given, is the body in place of body.
    virtual QCoro::Task<Reply> send(QByteArray method, QByteArray pathAndQuery, Headers headers, QByteArray body = {},
                                    std::shared_ptr<HttpBodySource> stream = {}) = 0;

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
    // The application's busy flag.
    virtual void blocked() = 0;
    virtual void unblocked() = 0;
    // Plain dialogs titled "Информация" and "Ошибка" with one "ОК".
    virtual void showMsg(const QString &text, QObject *context = nullptr) = 0;
    virtual void showError(const QString &text, QObject *context = nullptr) = 0;
    // A reply handed to the command interpreter that nobody awaits; a failure
    // ends the chain (endFailedChain).
    virtual QCoro::Task<> handOver(ButtonModel reply, QPointer<QWidget> context) = 0;
    // A chain that broke off: closes its progress dialogs and clears the busy flag.
    virtual void endFailedChain() = 0;
    // A request whose reply is a command: run by the interpreter, awaited when
    // awaitInterpreter, else handed over; progressAnswer reads the progress of a
    // step from the reply.
    virtual QCoro::Task<EventResult> sendCommand(QByteArray method, QByteArray pathAndQuery, Headers headers,
                                                 QByteArray body, QWidget *context, bool awaitInterpreter,
                                                 bool progressAnswer = false) = 0;
    // The empty answer to a command of the progress dialog's chain.
    virtual QCoro::Task<> emptyRequestProgress(QWidget *context, QString requestID) = 0;

protected:
    FormSession() = default;
    virtual ~FormSession() = default;
};
