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
#include "models/form_session.h"
#include "models/form_state.h"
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
struct TreeItems;
class JsonDocument;

// The part of an element that an element event sends: its position texts as
// the server sent them and, for a button, its "Yscroll".
struct ElementRef {
    QString left;
    QString top;
    QString width;
    QString height;
    bool isButton = false;
    QString verticalScroll;

    ElementRef() = default;
    ElementRef(const FElementRef &element); // NOLINT
    template <class E>
    requires requires(const E &e)
    {
        e.left;
        e.top;
        e.width;
        e.height;
    }
    ElementRef(const E &e) // NOLINT: any element record converts
        : left(e.left), top(e.top), width(e.width), height(e.height)
    {
        if constexpr (requires {
                          e.verticalScroll;
                          e.rCDATA;
                          e.mobileNotEdit;
                      }) {
            isButton = true;
            verticalScroll = e.verticalScroll;
        }
    }
};

// Extent of one layout run, or why it failed.
struct LayoutResult {
    double bottom = 0;
    double right = 0;
    bool ok = true;
    QString error;
};

// The screens that the command interpreter opens. Each hook is set by the code
// that owns the screen; a hook left empty is "not available yet", and the
// command then answers the server as if the screen had been cancelled (with a
// log line), so no server program is left waiting.
struct FormScreens {
    // "MessageBox": the server's message box; it answers by itself.
    std::function<void(QWidget *context, const ButtonModel &reply)> showMessage;
    // "ShowProgressDialog": opens the progress dialog and returns it; the
    // model registers it with the page host's screen keys.
    std::function<QWidget *(const ButtonModel &reply)> modalProgress;
    // "ExecuteModalDialog": a new modal form page for the reply (not yet pushed).
    std::function<QWidget *(const ButtonModel &reply)> modalDialog;
    // "ExecuteParamDialog": a new parameter dialog page (not yet pushed).
    std::function<QWidget *(const QString &sectionID, const QString &path, const QString &requestID)> paramDialog;
    // "ScanBarCode": the scanned text, nothing when closed without a code.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> barcodeDialog;
    // "ShowDataSet" with "DlgType" "2": the tree picker over FormDataSets::treeRows; it answers by itself.
    std::function<void(QWidget *context, const QString &path, const QString &requestID, const QString &title)>
        treeDialog;
    // "ShowDataSet" in certificate mode: the certificate choice sheet; it answers by itself.
    std::function<void(QWidget *context, const QString &requestID)> showSignBottomSheet;
    // "ShellExecute": the viewers (new pages, not yet pushed).
    std::function<QWidget *(const ButtonModel &reply)> pdfViewer;
    std::function<QWidget *(const ButtonModel &reply)> imageViewer;
    // The link question "Перейти по внешней ссылке?" under which the address is shown: yes or no.
    std::function<QCoro::Task<bool>(QWidget *context, const QString &address)> linkQuestion;
};

// The steps of commands whose work lives elsewhere (files, NFC, tables,
// signing). Each hook is set by the code that owns the work; an empty hook
// answers as the command's cancel or empty result, with a log line.
struct FormServices {
    // "ShellExecute" of a "…cfg" file: saves "RCDATA" as the configuration file.
    std::function<void(const ButtonModel &reply)> fileUpload;
    // "ShellExecute" of a link: asks the user, then opens the link.
    std::function<QCoro::Task<>(QWidget *context, const QString &link)> openLink;
    // "SelectFile": lets the user pick files and uploads them; answers by itself.
    std::function<void(QWidget *context, const QString &requestID)> filePick;
    // "InitScanNFC" and "WriteNFC".
    std::function<void(QWidget *context)> nfcStart;
    std::function<void(QWidget *context, const QString &text)> writeNfc;
    // "ShowDataSet" in certificate mode: loads the certificate table into
    // FormCertificates::certificates; false when a request failed.
    std::function<QCoro::Task<bool>(const QString &path)> loadCertificateTable;
    // "GetCertificateList": the answer text (one line per certificate), "" when none is stored.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> certificateList;
    // "ClientSignStream": the Base64 signed data of rcdata, nothing when refused.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, const QString &serial,
                                                      const RawJsonText &rcdata)>
        signStream;
};

// The form session that every form page, widget and dialog reads and calls.
// Widget lists are shared lists of unparented element widgets (see WidgetList).
// Its state is the value types of form_state.h (and the session identity),
// so each of their fields reads as the model's own.
class FormModel final : public QObject,
                        public FormSession,
                        public SessionIdentity,
                        public FormSwitches,
                        public FormOpenSection,
                        public FormModalState,
                        public FormFieldValues,
                        public FormSectionCache {
    Q_OBJECT
public:
    explicit FormModel(AppContext *context = nullptr, QObject *parent = nullptr);
    ~FormModel() override;

    AppContext *context() const override { return m_context; }

    // ---- Fields besides those of the value types ----
    int bottomInset = 0;      // 1 when the screen has a bottom inset
    HttpClient http;          // the session's one HTTP client
    int layoutCount = 0;      // layout runs, nested ones included


    // ---- Session ----
    // Empties the section caches (at every sign-in); does not notify.
    void clearSections();

    // ---- Developer settings, changed by the screens; each notifies ----
    void setAdminMode(bool on);
    // A switch such as showLabelFrames or scaleToScreen.
    void setSwitch(bool FormModel::*field, bool on);

    // ---- Editor values chosen on a screen ----
    // Writes an editor's value and notifies.
    void setEditorValue(const QString &name, const QString &value);
    // Writes an editor's value, sends its element event with it as the text
    // and notifies once the reply was handled.
    QCoro::Task<> sendEditorValue(QString name, QString value, QString tag, ElementRef element, QWidget *context);

    // ---- Section forms and element events ----
    QCoro::Task<> getSectionForm(QString sectionID, bool refresh);
    QCoro::Task<> setActiveSection();
    // Reloads the open section when the server asked for it.
    void clearFormOnSection();
    // checked "2" sends no "Checked"; text nullopt sends no "&Text=".
    QCoro::Task<> elementEvent(QString name, QString sectionID, QString tag, ElementRef element, QString checked,
                               std::optional<QString> text, QWidget *context);
    QCoro::Task<> popupElementEvent(QString itemName, QString sectionID, QString tag, ElementRef element,
                                    QString sender, QWidget *context);

    // ---- Layout ----
    // Lays one container out into target (appending) and returns the extent.
    LayoutResult loadOutPutList(PAForm &container, const WidgetListPtr &target, const QList<PopupMenu> &popupMenus,
                                double formWidth);
    LayoutResult loadOutPutList(FTabPagePanel &container, const WidgetListPtr &target,
                                const QList<PopupMenu> &popupMenus, double formWidth);
    LayoutResult loadOutPutList(FCategoryPanel &container, const WidgetListPtr &target,
                                const QList<PopupMenu> &popupMenus, double formWidth);
    LayoutResult loadOutPutList(FGradientPanel &container, const WidgetListPtr &target,
                                const QList<PopupMenu> &popupMenus, double formWidth);
    // The factory of element widgets: the application sets the real one; until
    // then the base factory makes none.
    void setWidgetFactory(std::shared_ptr<ElementWidgetFactory> factory);
    ElementWidgetFactory &widgetFactory();

    // ---- Modal forms and program starts ----
    // Called by the modal page when it is made, with the open command's "jsonData".
    QCoro::Task<> buildModalDialog(PersonalAccountModel document);
    void backModalDialog();
    // Asks the server to close the top modal form with a result code. A second
    // call while one runs is ignored.
    QCoro::Task<> closeQuery(QString result, QWidget *context);
    QCoro::Task<> execABLProg(QWidget *context, QString progId);
    QCoro::Task<> execABLProgramDeepLink(QWidget *context, QString notification, QString progId, QString docId,
                                         QString typeId);
    QCoro::Task<> execABLProgramDeepLinkName(QWidget *context, QString notification, QString name, QString params);

    // ---- Command interpreter ----
    QCoro::Task<EventResult> tokenEvent(ButtonModel reply, QWidget *context);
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
    // Plain dialogs titled "Информация" and "Ошибка" with one "ОК"; the
    // dialogs are built by the screens on messageRequested.
    void showMsg(const QString &text, QObject *context = nullptr) override;
    void showError(const QString &text, QObject *context = nullptr) override;

    // Session header set: "LicGUID", "Content-Type", and "VeskWebSrv" when set.
    QList<QPair<QByteArray, QByteArray>> sessionHeaders() const;

    // ---- What the families ask of the session (FormSession) ----
    PageHost *pageHost() const override;
    QWidget *navigatorContext() const override;
    bool pushPage(QWidget *page) override;
    void blocked() override;
    void unblocked() override;
    QCoro::Task<> handOver(ButtonModel reply, QPointer<QWidget> context) override;
    void endFailedChain() override;

    // ---- Data sets and group trees: their own family ----
    FormDataSets &dataSets() { return m_dataSets; }
    const FormDataSets &dataSets() const { return m_dataSets; }
    // ---- Files and viewers, the progress dialog, the notification list: their own families ----
    FormFiles &files() { return m_files; }
    const FormFiles &files() const { return m_files; }
    FormProgress &progress() { return m_progress; }
    const FormProgress &progress() const { return m_progress; }
    FormNotifications &notifications() { return m_notifications; }
    const FormNotifications &notifications() const { return m_notifications; }
    // ---- NFC reader and barcode scanner: their own family ----
    FormDevices &devices() { return m_devices; }
    const FormDevices &devices() const { return m_devices; }
    // ---- Certificates, the signature and the certificate table: their own family ----
    FormCertificates &certificates() { return m_certificates; }
    const FormCertificates &certificates() const { return m_certificates; }

    // ---- Value lists and date ranges ----
    // Field editors' requests. Each logs a failure and keeps its text in
    // lastReply; false or nothing then tells the caller it failed.
    // Fills objectValues (emptied first) and notifies.
    QCoro::Task<bool> getObjectValue(QString objType);
    // The classifier list of a list field; the busy flag is up while it runs.
    QCoro::Task<std::optional<ItemListModel>> loadElementList(QString name);
    // The stored period (start, end) of a date-range object type; an empty
    // list when the type is no date range or the server keeps no period.
    QCoro::Task<std::optional<QStringList>> getDialogParams(QString objType, QString tag);
    // The tag of a newly picked period ("" when the server gave none).
    QCoro::Task<std::optional<QString>> setDateRange(QString start, QString end);
    // The address field's event; its reply goes to the interpreter unawaited.
    QCoro::Task<> elementEventAddress(QString name, QString tag, QWidget *context);



signals:
    void changed();
    // A plain message dialog is to be shown on context (title, text, one "ОК").
    void messageRequested(const QString &title, const QString &text, QObject *context);

private:
    Headers requestHeaders(const Headers &own, bool withGuid = true) const override;
    QCoro::Task<Reply> send(QByteArray method, QByteArray pathAndQuery, Headers headers, QByteArray body = {},
                            std::shared_ptr<HttpBodySource> stream = {}) override;
    QCoro::Task<EventResult> sendCommand(QByteArray method, QByteArray pathAndQuery, Headers headers, QByteArray body,
                                         QWidget *context, bool awaitInterpreter,
                                         bool progressAnswer = false) override;
    QCoro::Task<> resumeRequest(QByteArray path, QByteArray body, QString requestID, QWidget *context, bool setBusy,
                                bool progressAnswer) override;
    QCoro::Task<EventResult> layOutSectionReply(ButtonModel &reply);
    QCoro::Task<EventResult> layOutModalReply(ButtonModel &reply);
    QCoro::Task<EventResult> closeModal(const ButtonModel &reply);
    QCoro::Task<EventResult> runCommand(const ButtonModel &reply, QWidget *context);
    // ---- Command handlers: one per token, by family (form_model_commands_<family>.cpp) ----
    // Each runs awaited by runCommand, so reply (and p, its "Params") outlives it;
    // rid is the command's "RequestID".
    using CommandHandler = QCoro::Task<EventResult> (*)(FormModel &model, const ButtonModel &reply, const Params &p,
                                                        QString rid, QPointer<QWidget> ctx);
    // The handler of a token; null for a token the client does not know.
    static CommandHandler commandHandler(QStringView token);
    // Logs a command step that has no screen or service bound.
    static void unbound(const char *what);
    // Progress: "ShowProgressDialog" sets the form path, then the progress family opens the dialog.
    QCoro::Task<EventResult> commandShowProgressDialog(const ButtonModel &reply, const Params &p, QString rid,
                                                       QPointer<QWidget> ctx);
    QCoro::Task<EventResult> commandClearFormOnSection(const ButtonModel &reply, const Params &p, QString rid,
                                                       QPointer<QWidget> ctx);
    // Data sets and certificates: the certificate table in certificate mode, else the data set
    QCoro::Task<EventResult> commandShowDataSet(const ButtonModel &reply, const Params &p, QString rid,
                                                QPointer<QWidget> ctx);
    // Message box and modal forms
    QCoro::Task<EventResult> commandMessageBox(const ButtonModel &reply, const Params &p, QString rid,
                                               QPointer<QWidget> ctx);
    QCoro::Task<EventResult> commandExecuteParamDialog(const ButtonModel &reply, const Params &p, QString rid,
                                                       QPointer<QWidget> ctx);
    QCoro::Task<EventResult> commandExecuteModalDialog(const ButtonModel &reply, const Params &p, QString rid,
                                                       QPointer<QWidget> ctx);
    void closeAfterForm(const ButtonModel &reply, QPointer<QWidget> context);
    // The close query itself, without the second-press guard of closeQuery.
    QCoro::Task<> sendCloseQuery(QString result, QWidget *context);
    QCoro::Task<EventResult> sendEvent(QByteArray pathAndQuery, Headers headers, QWidget *context);
    // A field editor's GET whose body is JSON; null (logged, in lastReply) when it failed.
    QCoro::Task<std::shared_ptr<JsonDocument>> fieldRequest(QByteArray pathAndQuery, Headers headers, QString what);
    QCoro::Task<> startProgram(QByteArray pathAndQuery, Headers own, QWidget *context, QString what);
    QWidget *contextOr(QWidget *context) const override;
    void saveSectionState();
    // What one layout run does: all of it, only what the model keeps (values,
    // extents, errors) for a list whose widgets come later, or only the widgets.
    enum class LayoutPass { Full, Record, Make };
    template <class C>
    LayoutResult layOut(C &container, const WidgetListPtr &target, const QList<PopupMenu> &popupMenus, double formWidth,
                        LayoutPass pass = LayoutPass::Full);
    // Lays the container out for the model now and leaves its widgets to
    // the list's first use (a tab page not shown, a closed category panel).
    template <class C>
    LayoutResult layOutLater(C &container, const WidgetListPtr &target, const QList<PopupMenu> &popupMenus,
                             double formWidth, LayoutPass pass);

    AppContext *m_context;
    std::shared_ptr<ElementWidgetFactory> m_factory;
    FormScreens m_screens;
    FormServices m_services;
    // Modal pages, in step with modalParams once pushed.
    QList<QPointer<QWidget>> m_modalPages;
    bool m_closeQueryRunning = false;
    FormDataSets m_dataSets{*this};
    FormProgress m_progress{*this};
    FormFiles m_files{*this, sessionIdentity(), m_progress};
    FormNotifications m_notifications{*this};
    FormDevices m_devices{*this};
    FormCertificates m_certificates{*this, m_dataSets};
};
