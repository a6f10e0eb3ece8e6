#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "json_models/form_elements/form_element.h"
#include "json_models/notification.h"
#include "json_models/raw_json_text.h"
#include "json_models/reply_text.h"
#include "models/http_factory/http_client_factory.h"
#include "models/element_widget_factory.h"
#include "models/form_certificates.h"
#include "models/form_data_sets.h"
#include "models/form_files.h"
#include "models/form_devices.h"
#include "models/form_notifications.h"
#include "models/form_progress.h"
#include "models/form_fields.h"
#include "models/form_layout.h"
#include "models/form_modals.h"
#include "models/form_sections.h"
#include "models/form_hooks.h"
#include "models/form_interpreter.h"
#include "models/form_session.h"
#include "models/form_switches.h"
#include "models/session_identity.h"
#include "platform/platform_facilities.h"

class HttpBodySource;

class AppContext;
class PageHost;
class QNetworkAccessManager;
class QUrl;
class QWidget;

struct PAForm;
struct PersonalAccountModel;
struct ButtonModel;
struct Params;
struct FButton;
struct FTabPagePanel;
struct FCategoryPanel;
struct FGradientPanel;
struct PopupMenu;
struct Item;
struct ItemListModel;
class TreeItems;
class JsonDocument;

// The form session that every form page, widget and dialog reads and calls.
// Widget lists are shared lists of unparented element widgets (see WidgetList).
// It owns the session (identity, HTTP client, request road, last reply), the
// families, each with its state, calls, command handlers and changed()
// signal, and the command interpreter, which it offers the families as
// FormInterpreter.
class FormModel final : public QObject, public FormInterpreter {
    Q_OBJECT
public:
    explicit FormModel(AppContext *context = nullptr, QObject *parent = nullptr);
    ~FormModel() override;

    AppContext *context() const { return m_session.context(); }

    // The session: who it is, its HTTP client, its requests and the last reply.
    FormSession &session() { return m_session; }
    const FormSession &session() const { return m_session; }

    // ---- Command interpreter ----
    QCoro::Task<Result<>> tokenEvent(ButtonModel reply, QWidget *context);
    FormScreens &screens() override { return m_screens; }
    FormServices &services() override { return m_services; }

    // ---- Resume requests ----
    QCoro::Task<> emptyRequest(QWidget *context, QString requestID) override;
    QCoro::Task<> emptyRequestProgress(QWidget *context, QString requestID) override;
    // Body {key: value}; for key "RecordIndex" {"Result": "1", "RecordIndex": recordIndex}.
    QCoro::Task<> postResumeRequest(QString value, QString key, QString requestID, QString recordIndex,
                                    QWidget *context) override;

    // ---- Process stop, password change ----
    QCoro::Task<> stopProcessRequest();
    QCoro::Task<> changePassword(QObject *context, QString newPassword, QString currentPassword);
    // Plain dialogs titled "Информация" and "Ошибка" with one "ОК" (FormSession::messageRequested).
    void showMsg(const QString &text, QObject *context = nullptr) { m_session.showMsg(text, context); }
    void showError(const QString &text, QObject *context = nullptr) { m_session.showError(text, context); }

    QCoro::Task<> handOver(ButtonModel reply, QPointer<QWidget> context) override;

    // ---- The families ----
    // Data sets and group trees.
    FormDataSets &dataSets() { return m_dataSets; }
    const FormDataSets &dataSets() const { return m_dataSets; }
    // Files and viewers, the progress dialog, the notification list.
    FormFiles &files() { return m_files; }
    const FormFiles &files() const { return m_files; }
    FormProgress &progress() { return m_progress; }
    const FormProgress &progress() const { return m_progress; }
    FormNotifications &notifications() { return m_notifications; }
    const FormNotifications &notifications() const { return m_notifications; }
    // The NFC reader and the barcode scanner.
    FormDevices &devices() { return m_devices; }
    const FormDevices &devices() const { return m_devices; }
    // Certificates, the signature and the certificate table.
    FormCertificates &certificates() { return m_certificates; }
    const FormCertificates &certificates() const { return m_certificates; }
    // The open section, the section cache and the element events.
    FormSections &sections() { return m_sections; }
    const FormSections &sections() const { return m_sections; }
    // The open modal forms and the program starts.
    FormModals &modals() { return m_modals; }
    const FormModals &modals() const { return m_modals; }
    // The field values and the field editors' requests.
    FormFields &fields() { return m_fields; }
    const FormFields &fields() const { return m_fields; }
    // The developer switches.
    FormSwitches &switches() { return m_switches; }
    const FormSwitches &switches() const { return m_switches; }
    // The layout builder and its widget factory.
    FormLayout &layout() { return m_layout; }
    const FormLayout &layout() const { return m_layout; }

signals:
    // The field values or the switches changed: all that the element widgets
    // show of the model, in one signal so that each widget keeps one
    // connection (thousands of them are made with every form).
    void elementInputsChanged();

private:
    using Reply = FormSession::Reply;
    QCoro::Task<Result<>> sendCommand(QByteArray method, QByteArray pathAndQuery, Headers headers, QByteArray body,
                                      QWidget *context, bool awaitInterpreter, bool progressAnswer = false,
                                      BusyHold hold = {}, HttpCancelPtr cancel = {}) override;
    // handOver with the wait of the request that brought the reply, held until it is handled.
    QCoro::Task<> handOverHeld(ButtonModel reply, QPointer<QWidget> context, BusyHold hold);
    QCoro::Task<> resumeRequest(QByteArray path, QByteArray body, QString requestID, QWidget *context, bool setBusy,
                                bool progressAnswer) override;
    // A chain that broke off: closes its progress dialogs.
    void endFailedChain();
    QCoro::Task<Result<>> runCommand(const ButtonModel &reply, QWidget *context);
    // ---- Command handlers: one per token, each in its family's class (a few routers here) ----
    // Each runs awaited by runCommand, so reply (and p, its "Params") outlives it;
    // rid is the command's "RequestID".
    using CommandHandler = QCoro::Task<Result<>> (*)(FormModel &model, const ButtonModel &reply, const Params &p,
                                                     QString rid, QPointer<QWidget> ctx);
    // The handler of a token; null for a token the client does not know.
    static CommandHandler commandHandler(QStringView token);
    // Progress: "ShowProgressDialog" sets the form path, then the progress family opens the dialog.
    QCoro::Task<Result<>> commandShowProgressDialog(const ButtonModel &reply, const Params &p, QString rid,
                                                    QPointer<QWidget> ctx);
    QCoro::Task<Result<>> commandShowDataSet(const ButtonModel &reply, const Params &p, QString rid,
                                             QPointer<QWidget> ctx);
    // "ExecuteParamDialog": the modal forms' family opens it for the open section.
    QCoro::Task<Result<>> commandExecuteParamDialog(const ButtonModel &reply, const Params &p, QString rid,
                                                    QPointer<QWidget> ctx);
    // After a form reply: the section reloads if asked to, or the modal form
    // closes when the reply says so.
    void closeAfterForm(const ButtonModel &reply, QPointer<QWidget> context);

    FormScreens m_screens;
    FormServices m_services;
    FormSession m_session;
    // Each family is built after everything it holds.
    FormDataSets m_dataSets{m_session, *this};
    FormProgress m_progress{m_session, *this};
    FormFiles m_files{m_session, *this, m_progress};
    FormNotifications m_notifications{m_session};
    FormDevices m_devices{m_session, *this};
    FormCertificates m_certificates{m_session, *this, m_dataSets};
    FormSwitches m_switches;
    FormFields m_fields{m_session};
    FormLayout m_layout{m_session, m_fields};
    FormModals m_modals{m_session, *this, m_fields, m_layout};
    FormSections m_sections{m_session, *this, m_fields, m_layout, m_modals, m_certificates};
};
