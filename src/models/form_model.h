#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include "json_models/notification.h"
#include "models/http_factory/http_client_factory.h"

class AppContext;

// The form session that every form page, widget and dialog reads and calls.
class FormModel final : public QObject {
    Q_OBJECT
public:
    explicit FormModel(AppContext *context = nullptr, QObject *parent = nullptr);

    // --- Session identity, copied in by the sign-in ---
    QString url;        // server base address
    QString licGUID;    // session GUID, header "LicGUID"
    bool adminMode = false; // developer mode
    QString veskWebSrv; // routing value, header "VeskWebSrv" when not ""
    QString sectionID;  // the open section

    QString lastReply;  // the last reply text or failure text
    QString path;       // "Path" of the open server form

    // --- Section caches (section ID -> value), emptied together ---
    QMap<QString, QString> sectionNames;
    QMap<QString, QString> sectionProgIDs;

    // --- Notifications ---
    QList<NotificationItem> notifications;

    // The session's one HTTP client, set by the session model.
    HttpClient http;

    // Empties the section caches (at every sign-in).
    void clearSections();

    // Session header set: "LicGUID", "Content-Type", and "VeskWebSrv" when set.
    HttpHeaders sessionHeaders() const;

    // Notification list: "list" reloads it, "delete" removes the items of id.
    QCoro::Task<> handleNotification(QString command, QString id = {});
    // Asks the server to stop the running process.
    QCoro::Task<> stopProcessRequest();
    QCoro::Task<> changePassword(QObject *context, QString newPassword, QString currentPassword);

    // Plain message dialogs, titled "Информация" and "Ошибка". The dialogs
    // are built by the screens: these emit messageRequested.
    void showMsg(const QString &text, QObject *context = nullptr);
    void showError(const QString &text, QObject *context = nullptr);

    // Marks each dated item whose day and month equal the dated item before it.
    static void markSameDay(QList<NotificationItem> &items);

signals:
    void changed();
    // A message dialog is to be shown on context (title, text, one "ОК").
    void messageRequested(const QString &title, const QString &text, QObject *context);

private:
    AppContext *m_context;
};
