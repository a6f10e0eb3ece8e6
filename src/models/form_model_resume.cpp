// Answers to a waiting server program (resume requests).

#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "json_models/json_writer.h"
#include "models/form_model.h"
#include "models/no_reply_text.h"
#include "models/numbers.h"

namespace {
// Bodies keep their members in the order written.
QByteArray emptyResult() { return OrderedJsonObject().add(u"Result", QString()).bytes(); }
} // namespace

// Sends one command, decodes the reply into a ButtonModel and passes it to the interpreter. With
// awaitInterpreter the caller gets the interpreter's own result; without it the caller gets
// success as soon as the reply is handed over, and later failures are dealt with in handOverHeld.
QCoro::Task<Result<>> FormModel::sendCommand(QByteArray method, QByteArray pathAndQuery, Headers headers,
                                             QByteArray body, QWidget *context, bool awaitInterpreter,
                                             bool progressAnswer, BusyHold hold, HttpCancelPtr cancel)
{
    QPointer<FormModel> self(this);
    QPointer<QWidget> ctx(context);
    // Remembered before the first await so that a reply decoded after a sign-out, or under a
    // different session, can be recognised below.
    const SessionIdentity session = m_session.sessionIdentity();
    const std::shared_ptr<HttpBodySource> noStream;
    const Reply reply = co_await m_session.send(method, pathAndQuery, headers, body, noStream, cancel);
    if (!self)
        co_return Failure{FailureKind::Gone, QStringLiteral("model gone")};
    // Ended by the client (the page that sent it was left): what it brings is dropped.
    if (cancel && cancel->isCancelled())
        co_return Failure{FailureKind::Cancelled, QStringLiteral("Запрос отменён")};
    // Checked after cancellation, so a request the client cancelled itself raises no error dialog.
    if (!reply.ok()) {
        // The user's action got no answer at all: said, not only logged.
        if (isNoReply(reply.failureOf().kind))
            m_session.showError(reply.error(), m_session.contextOr(ctx));
        co_return Failure{reply.failureOf().kind, reply.drawerText()};
    }
    // Decoding suspends again, so the model, the session and the cancellation each have to be
    // checked once more before the reply is used.
    Result<ButtonModel> decoded = co_await decodeReplyInBackground(reply->body);
    if (!self)
        co_return Failure{FailureKind::Gone, QStringLiteral("model gone")};
    // Signed out while the reply was decoded: nothing of it is shown.
    if (!m_session.isSession(session))
        co_return SessionIdentity::sessionEnded();
    if (cancel && cancel->isCancelled())
        co_return Failure{FailureKind::Cancelled, QStringLiteral("Запрос отменён")};
    if (!decoded)
        co_return Failure{QStringLiteral("Ответ сервера не разобран: ") + decoded.error()};
    ButtonModel command = std::move(decoded).value();
    if (Logger::writes())
        logger().i(QStringLiteral("reply: ") + command.jsbody);

    // The progress value moves only for a progress answer that carries a token and both numbers.
    // It is index divided by count, so index 10 of count 10 gives 1. Text that does not parse
    // fails the command before the interpreter sees it.
    if (progressAnswer && !command.token.isEmpty() && !command.params.index.isEmpty() &&
        !command.params.count.isEmpty()) {
        const auto index = parseDecimal(command.params.index);
        const auto count = parseDecimal(command.params.count);
        if (!index || !count)
            co_return Failure{QStringLiteral("Неверный ход процесса: \"%1\" из \"%2\"")
                                  .arg(command.params.index, command.params.count)};
        m_progress.setProgressValue(*index / *count);
    }

    if (awaitInterpreter) {
        // The raw pointer is taken after the last check, and is null if the widget has been
        // destroyed meanwhile.
        QWidget *shown = ctx.data();
        co_return co_await tokenEvent(std::move(command), shown);
    }
    // The returned task is not awaited: the interpreter carries on while this coroutine returns.
    // The hold moves along with it, so the busy state outlasts this call.
    handOverHeld(std::move(command), ctx, std::move(hold));
    co_return Result<>{};
}

// The variant for callers without a busy state: it passes an empty hold.
QCoro::Task<> FormModel::handOver(ButtonModel reply, QPointer<QWidget> context)
{
    BusyHold none;
    co_await handOverHeld(std::move(reply), std::move(context), std::move(none));
}

// Runs the interpreter on a reply and owns the hold until it finishes.
QCoro::Task<> FormModel::handOverHeld(ButtonModel reply, QPointer<QWidget> context, BusyHold hold)
{
    QPointer<FormModel> self(this);
    QWidget *shown = context.data();
    const Result<> result = co_await tokenEvent(std::move(reply), shown);
    // Released ahead of the model check, so the busy state ends even if the model was destroyed;
    // hold belongs to the coroutine, not to the model.
    hold.release();
    if (!self || result.ok())
        co_return;
    // Nobody waits for this chain: its failure ends here.
    logger().e(QStringLiteral("command: ") + result.error());
    m_session.setLastReply(result.error());
    endFailedChain();
}

void FormModel::endFailedChain()
{
    // No reply will close the progress dialog of a broken chain.
    m_progress.hideProgressDialogs();
}

// Answers the server program identified by requestID. Failures to send or decode come back here;
// those of the interpreter do not, since awaitInterpreter is false, and handOverHeld reports them.
QCoro::Task<> FormModel::resumeRequest(QByteArray path, QByteArray body, QString requestID, QWidget *context,
                                       bool setBusy, bool progressAnswer)
{
    QPointer<FormModel> self(this);
    if (m_session.url.isEmpty()) {
        // The session ended (signed out): the server program is not answered.
        logger().i(QStringLiteral("ResumeRequest: ") + SessionIdentity::kSessionEnded +
                   QStringLiteral(", nothing answered"));
        co_return;
    }
    Headers own;
    own.append(qMakePair(QByteArray("RequestID"), requestID.toUtf8()));
    own.append(qMakePair(QByteArray("ZHT"), QByteArray("1")));
    const Headers headers = m_session.requestHeaders(own);
    // The wait lasts until the interpreter is done with the reply.
    BusyHold hold = setBusy ? m_session.busy() : BusyHold();
    const QByteArray method = "POST";
    const Result<> result =
        co_await sendCommand(method, path, headers, body, context, false, progressAnswer, std::move(hold));
    // On success nothing is cleaned up here, because the chain may still be running and still
    // holds the busy state.
    if (!self || result.ok())
        co_return;
    logger().e(QStringLiteral("ResumeRequest: ") + result.error());
    m_session.setLastReply(result.error());
    endFailedChain();
}

// Answers with a body whose only member is Result, outside any progress dialog.
QCoro::Task<> FormModel::emptyRequest(QWidget *context, QString requestID)
{
    const QByteArray body = emptyResult();
    const QByteArray path = QByteArrayLiteral("/mobile~project/ResumeRequest?");
    co_await resumeRequest(path, body, requestID, context, true, false);
}

// Same body as emptyRequest, but flagged as a progress answer, which lets sendCommand update the
// progress value from the reply.
QCoro::Task<> FormModel::emptyRequestProgress(QWidget *context, QString requestID)
{
    const QByteArray body = emptyResult();
    const QByteArray path = QByteArrayLiteral("/mobile~project/ResumeRequest");
    co_await resumeRequest(path, body, requestID, context, true, true);
}

// The key decides which arguments count. With key "RecordIndex" and recordIndex "7" the body is
// {"Result":"1","RecordIndex":"7"} and value is ignored; any other key gives a single member, key
// with value, and recordIndex is ignored.
QCoro::Task<> FormModel::postResumeRequest(QString value, QString key, QString requestID, QString recordIndex,
                                           QWidget *context)
{
    OrderedJsonObject body;
    if (key == u"RecordIndex") {
        body.add(u"Result", QStringLiteral("1"));
        body.add(u"RecordIndex", recordIndex);
    } else {
        body.add(key, value);
    }
    const QByteArray bytes = body.bytes();
    const QByteArray path = QByteArrayLiteral("/mobile~project/ResumeRequest?");
    co_await resumeRequest(path, bytes, requestID, context, true, false);
}
