// The notification list: its requests.

#include "models/form_notifications.h"

#include <QPointer>

#include "data_parsers/logger.h"
#include "json_models/json_background.h"
#include "json_models/json_reader.h"
#include "models/notification_days.h"
#include "models/session_identity.h"

// Sends one notification command to the server and, for "list" and "delete", updates the local
// list from the outcome before emitting changed(). Any other command is sent and logged but leaves
// the list alone.
FormNotifications::FormNotifications(FormSession &session, QObject *parent) : QObject(parent), m_session(session) {}

QCoro::Task<> FormNotifications::handleNotification(QString command, QString id)
{
    // The object may be destroyed while the coroutine waits. The QPointer then turns null, so it
    // is checked after each co_await before a member is touched.
    QPointer<FormNotifications> self(this);
    FormSession::Headers own{{"Command", command.toUtf8()}};
    if (!id.isEmpty())
        own.emplaceBack("ID", id.toUtf8());
    own.emplaceBack("smart", "1");
    const FormSession::Headers headers = m_session.requestHeaders(own);
    const QByteArray method = "GET";
    const QByteArray path = "/mobile~audit/HandleNotifications?";
    const FormSession::Reply reply = co_await m_session.send(method, path, headers);
    if (!self)
        co_return;
    // An ended session returns silently: no log entry and no last reply, unlike the other failures
    // below.
    if (reply.failedAs(FailureKind::SessionEnded))
        co_return;
    if (!reply.ok()) {
        logger().e(QStringLiteral("notification: ") + reply.drawerText());
        m_session.setLastReply(reply.drawerText());
        co_return;
    }
    if (Logger::writes())
        logger().i(QStringLiteral("notification: ") + QString::fromUtf8(reply->body));
    if (command == u"list") {
        const QByteArray bytes = reply->body;
        const std::shared_ptr<JsonDocument> doc = co_await parseJsonInBackground(bytes);
        if (!self)
            co_return;
        NotificationPA list;
        if (doc->ok() && doc->root().isObject())
            list = NotificationPA::fromJson(doc->root());
        // Checked again after fromJson(), as reading the fields can also set the document's error.
        // A bad reply leaves the earlier list in place and does not notify.
        if (!doc->ok() || !doc->root().isObject()) {
            const QString why = doc->ok() ? QStringLiteral("reply is not an object") : doc->error();
            logger().e(QStringLiteral("notification: ") + why);
            m_session.setLastReply(why);
            co_return;
        }
        notifications = list.itemsNpa.notificationItems;
        markSameDay(notifications);
        emit changed();
    } else if (command == u"delete") {
        // The local entry goes only after the server accepted the delete, so a failed request
        // leaves the list as it was.
        notifications.removeIf([&](const NotificationItem &n) { return n.iD == id; });
        markSameDay(notifications);
        emit changed();
    }
}
