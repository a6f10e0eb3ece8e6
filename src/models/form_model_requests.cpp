// Requests of the session that keep no family's state (the process stop, the
// password change) and the plain message dialogs.

#include <QPointer>

#include "data_parsers/logger.h"
#include "json_models/json_background.h"
#include "json_models/json_reader.h"
#include "models/form_model.h"

// Asks the server to stop the process of the current modal path. Success changes nothing in the
// model, and an ended session is passed over without a log entry.
QCoro::Task<> FormModel::stopProcessRequest()
{
    QPointer<FormModel> self(this);
    const Headers headers = m_session.requestHeaders({{"Path", m_modals.path.toUtf8()}, {"smart", "1"}});
    const QByteArray method = "GET";
    const QByteArray path = "/mobile~programs/StopProcess";
    const Reply reply = co_await m_session.send(method, path, headers);
    if (self && !reply.ok() && !reply.failedAs(FailureKind::SessionEnded)) {
        logger().e(QStringLiteral("StopProcess: ") + reply.drawerText());
        m_session.setLastReply(reply.drawerText());
    }
}

// Sends the change, parses the reply off this coroutine's own path and shows what the server says.
// Two awaits can suspend it, the request and the parsing, and the model is checked after each.
QCoro::Task<> FormModel::changePassword(QObject *context, QString newPassword, QString currentPassword)
{
    QPointer<FormModel> self(this);
    // Guards the dialog context separately from the model, because either can be destroyed first.
    QPointer<QObject> ctx(context);
    const QByteArray body = jsonObjectText({{QStringLiteral("Value"), newPassword},
                                            {QStringLiteral("Password"), currentPassword},
                                            {QStringLiteral("Check"), QStringLiteral("1")}});
    const QByteArray method = "POST";
    const QByteArray path = "/mobile~project/ChangePassword";
    const Headers headers = m_session.sessionHeaders();
    const Reply reply = co_await m_session.send(method, path, headers, body);
    if (!self || reply.failedAs(FailureKind::SessionEnded))
        co_return;
    // Starts as the transport failure text and is overwritten by a parse failure. The check below
    // treats any text as failure, so a good reply gets through only if drawerText() is empty for
    // it.
    QString failure = reply.drawerText();
    std::shared_ptr<JsonDocument> doc;
    if (reply.ok()) {
        const QByteArray bytes = reply->body;
        doc = co_await parseJsonInBackground(bytes);
        if (!self)
            co_return;
        if (!doc->ok())
            failure = doc->error();
        else if (!doc->root().isObject())
            failure = QStringLiteral("reply is not an object");
    }
    // Past this check doc is set and its root is an object: doc stays null only when the reply
    // failed.
    if (!failure.isEmpty()) {
        logger().e(QStringLiteral("ChangePassword: ") + failure);
        m_session.setLastReply(failure);
        co_return;
    }
    const JsonValue root = doc->root();
    const JsonValue error = root["error"];
    // An error member without a string content, or with an empty one, shows no dialog.
    if (!error.isAbsent()) {
        const JsonValue content = error["content"];
        const QString text = content.isString() ? content.string() : QString();
        if (!text.isEmpty())
            showError(text, ctx);
    }
    // Success needs the string "1"; a JSON number 1 does not match and shows nothing.
    const JsonValue result = root["Result"];
    if (result.isString() && result.string() == u"1")
        showMsg(QStringLiteral("Пароль изменен"), ctx);
}
