#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include "json_models/notification.h"
#include "models/form_session.h"

// The session's notification list and its requests. The notification sheet
// listens to changed().
class FormNotifications final : public QObject {
    Q_OBJECT
public:
    explicit FormNotifications(FormSession &session, QObject *parent = nullptr);

    QList<NotificationItem> notifications;

    // "list" replaces the list with the server's, "delete" removes the entry
    // of id; each notifies.
    QCoro::Task<> handleNotification(QString command, QString id = {});

signals:
    void changed();

private:
    FormSession &m_session;
};
