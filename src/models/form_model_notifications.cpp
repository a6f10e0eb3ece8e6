/*
 * Sends notification commands, the process stop and the password change to the server, and turns
 * their replies into model state or message dialogs. Each request coroutine holds a QPointer to
 * the model and checks it after the await, before touching a member. A reply that failed because
 * the session ended is dropped silently, while other failures are logged and kept in lastReply.
 * Dialogs are not opened here: showMsg and showError emit messageRequested and leave the display
 * to whatever is connected.
 */
#include <QPointer>

#include "data_parsers/logger.h"
#include "json_models/json_reader.h"
#include "models/form_model.h"
#include "models/notification_days.h"

// Sends the command and then mirrors it in the local list: "list" replaces the notifications,
// "delete" removes the matching ones, and other commands change nothing locally.
QCoro::Task<> FormModel::handleNotification(QString command, QString id)
{
    QPointer<FormModel> self(this);
    Headers own{{"Command", command.toUtf8()}};
    // The ID header is left out when no id is given.
    if (!id.isEmpty())
        own.emplaceBack("ID", id.toUtf8());
    own.emplaceBack("smart", "1");
    const Headers headers = requestHeaders(own);
    const Reply reply = co_await send("GET", "/mobile~audit/HandleNotifications?", headers);
    if (!self)
        co_return;
    if (reply.error == kSessionEnded)
        co_return;
    if (!reply.ok) {
        logger().e(QStringLiteral("notification: ") + reply.error);
        lastReply = reply.error;
        co_return;
    }
    logger().i(QStringLiteral("notification: ") + QString::fromUtf8(reply.body));
    if (command == u"list") {
        const auto doc = JsonDocument::parse(reply.body);
        NotificationPA list;
        if (doc->ok() && doc->root().isObject())
            list = NotificationPA::fromJson(doc->root());
        // Unparsable text and valid JSON that is not an object are both refused here, before the
        // assignment below, so a bad reply leaves the current list in place.
        if (!doc->ok() || !doc->root().isObject()) {
            const QString why = doc->ok() ? QStringLiteral("reply is not an object") : doc->error();
            logger().e(QStringLiteral("notification: ") + why);
            lastReply = why;
            co_return;
        }
        notifications = list.itemsNpa.notificationItems;
        // Run again after each change of the list, since the marks are computed over the whole
        // list and a removal can change what an item's neighbours are.
        markSameDay(notifications);
        emit changed();
    } else if (command == u"delete") {
        // The server has accepted the deletion by now, so the local copy is dropped without asking
        // for the list again.
        notifications.removeIf([&](const NotificationItem &n) { return n.iD == id; });
        markSameDay(notifications);
        emit changed();
    }
}

QCoro::Task<> FormModel::stopProcessRequest()
{
    QPointer<FormModel> self(this);
    const Headers headers = requestHeaders({{"Path", m_modals.path.toUtf8()}, {"smart", "1"}});
    const Reply reply = co_await send("GET", "/mobile~programs/StopProcess", headers);
    if (self && !reply.ok && reply.error != kSessionEnded) {
        logger().e(QStringLiteral("StopProcess: ") + reply.error);
        lastReply = reply.error;
    }
}

// Posts the old and new password and reports the outcome in a dialog. Transport and parse failures
// go to the log and lastReply only; an error text inside a valid reply is shown to the user.
QCoro::Task<> FormModel::changePassword(QObject *context, QString newPassword, QString currentPassword)
{
    QPointer<FormModel> self(this);
    // The dialog's context can be destroyed during the await; the QPointer then turns null instead
    // of dangling.
    QPointer<QObject> ctx(context);
    const QByteArray body = jsonObjectText({{QStringLiteral("Value"), newPassword},
                                            {QStringLiteral("Password"), currentPassword},
                                            {QStringLiteral("Check"), QStringLiteral("1")}});
    const Reply reply = co_await send("POST", "/mobile~project/ChangePassword", sessionHeaders(), body);
    if (!self || reply.error == kSessionEnded)
        co_return;
    QString failure = reply.error;
    std::shared_ptr<JsonDocument> doc;
    if (reply.ok) {
        doc = JsonDocument::parse(reply.body);
        if (!doc->ok())
            failure = doc->error();
        else if (!doc->root().isObject())
            failure = QStringLiteral("reply is not an object");
    }
    if (!failure.isEmpty()) {
        logger().e(QStringLiteral("ChangePassword: ") + failure);
        lastReply = failure;
        co_return;
    }
    const JsonValue root = doc->root();
    const JsonValue error = root["error"];
    // The error and Result members are looked at independently, so a reply carrying both raises
    // both messages.
    if (!error.isAbsent()) {
        const JsonValue content = error["content"];
        const QString text = content.isString() ? content.string() : QString();
        if (!text.isEmpty())
            showError(text, ctx);
    }
    const JsonValue result = root["Result"];
    if (result.isString() && result.string() == u"1")
        showMsg(QStringLiteral("Пароль изменен"), ctx);
}

void FormModel::showMsg(const QString &text, QObject *context)
{
    emit messageRequested(QStringLiteral("Информация"), text, context);
}

void FormModel::showError(const QString &text, QObject *context)
{
    emit messageRequested(QStringLiteral("Ошибка"), text, context);
}
