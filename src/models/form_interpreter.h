#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "data_parsers/result.h"
#include "models/http_factory/http_send.h"
#include "models/load_model.h"

class QWidget;
struct ButtonModel;
struct FormScreens;
struct FormServices;

// What the command interpreter offers the families: the request whose reply
// is a command, the hand-over of a reply nobody awaits, the answers to a
// waiting server program, and the screens and services its commands use.
// The form model implements it.
class FormInterpreter {
public:
    using Headers = HttpHeaders;

    // A request whose reply is a command for the interpreter, awaited or handed
    // over; hold is the wait it keeps until the interpreter is done with the
    // reply. A reply that never came is told to the user (noReplyText); one
    // that cancel ended is dropped without a word.
    virtual QCoro::Task<Result<>> sendCommand(QByteArray method, QByteArray pathAndQuery, Headers headers,
                                              QByteArray body, QWidget *context, bool awaitInterpreter,
                                              bool progressAnswer = false, BusyHold hold = {},
                                              HttpCancelPtr cancel = {}) = 0;
    // A reply handed to the interpreter that nobody awaits; a failure ends the chain.
    virtual QCoro::Task<> handOver(ButtonModel reply, QPointer<QWidget> context) = 0;

    // The answers of a command to the server program that waits for it.
    virtual QCoro::Task<> emptyRequest(QWidget *context, QString requestID) = 0;
    // The answer of a progress command: its reply's "Index" of "Count" moves the progress bar.
    virtual QCoro::Task<> emptyRequestProgress(QWidget *context, QString requestID) = 0;
    // Body {key: value}; for key "RecordIndex" {"Result": "1", "RecordIndex": recordIndex}.
    virtual QCoro::Task<> postResumeRequest(QString value, QString key, QString requestID, QString recordIndex,
                                            QWidget *context) = 0;
    // An answer with this body to the waiting server program; setBusy raises the busy flag first.
    virtual QCoro::Task<> resumeRequest(QByteArray path, QByteArray body, QString requestID, QWidget *context,
                                        bool setBusy, bool progressAnswer) = 0;

    // The screens the commands open, and the work of commands that lives elsewhere (files, NFC, signing).
    virtual FormScreens &screens() = 0;
    virtual FormServices &services() = 0;

protected:
    FormInterpreter() = default;
    virtual ~FormInterpreter() = default;
};
