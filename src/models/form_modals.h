#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/element_widget_factory.h"
#include "models/form_interpreter.h"
#include "models/form_session.h"

class FormFields;
class FormLayout;
class QWidget;
struct ButtonModel;
struct Params;
struct PersonalAccountModel;

// One open modal form.
struct ModalDialogParams {
    QString path;      // "Path" of the modal form's description
    QString caption;   // caption given by the open command
    QString requestID; // "RequestID" of the open command, answered when the form closes
    double height = 0; // the form's "Height"
};

// The open modal forms (the top one is the last of each list), their close
// query, and the requests that start a server program. The modal page
// listens to changed().
class FormModals final : public QObject {
    Q_OBJECT
public:
    FormModals(FormSession &session, FormInterpreter &interpreter, FormFields &fields, FormLayout &layout,
               QObject *parent = nullptr);

    QString path;                                 // "Path" of the open server form; header "Path"
    QString requestID;                            // "RequestID" of the top modal form
    double modalHeight = 0;                       // design height of the top modal form
    QString modalCaption;                         // caption of the top modal form
    WidgetListPtr modalWidgets = newWidgetList(); // laid-out widgets of the top modal form
    QList<WidgetListPtr> modalStack;              // widget list of each open modal form, top last
    QList<ModalDialogParams> modalParams;         // in step with modalStack
    double modalScrollOffset = -1;                // offset the modal page jumps to next; -1 none
    int bottomInset = 0;                          // 1 when the screen has a bottom inset

    // The path the requests send: none shows it, so these do not notify.
    void setPath(const QString &formPath) { path = formPath; }
    void clearPath() { path.clear(); }
    // The offset the modal page jumps to with its next layout, and the jump
    // taken (nothing when none is asked for); the page reads them as it lays out.
    void setScrollOffset(double offset) { modalScrollOffset = offset; }
    std::optional<double> takeScrollOffset();
    void setBottomInset(int inset) { bottomInset = inset; }

    // Called by the modal page when it is made, with the open command's "jsonData".
    QCoro::Task<> buildModalDialog(PersonalAccountModel document);
    void backModalDialog();
    // Asks the server to close the top modal form with a result code. A second
    // call while one runs is ignored.
    QCoro::Task<> closeQuery(QString result, QWidget *context);
    // The close query itself, without the second-press guard of closeQuery.
    QCoro::Task<> sendCloseQuery(QString result, QWidget *context);
    // A form reply while a modal form is open: the top modal form's new form.
    QCoro::Task<Result<>> layOutModalReply(ButtonModel &reply);
    // A "null_form" reply: the top modal form closes with the reply's result.
    QCoro::Task<Result<>> closeModal(const ButtonModel &reply);

    // ---- Program starts ----
    QCoro::Task<> execABLProg(QWidget *context, QString progId);
    QCoro::Task<> execABLProgramDeepLink(QWidget *context, QString notification, QString progId, QString docId,
                                         QString typeId);
    QCoro::Task<> execABLProgramDeepLinkName(QWidget *context, QString notification, QString name, QString params);

    // ---- Command handlers: the message box and the modal forms ----
    QCoro::Task<Result<>> commandMessageBox(const ButtonModel &reply, const Params &p, QString rid,
                                            QPointer<QWidget> ctx);
    // "ExecuteParamDialog": the parameter dialog of the section's program at path.
    void openParamDialog(const QString &sectionID, const QString &path, const QString &rid, QPointer<QWidget> ctx);
    QCoro::Task<Result<>> commandExecuteModalDialog(const ButtonModel &reply, const Params &p, QString rid,
                                                    QPointer<QWidget> ctx);

signals:
    void changed();

private:
    using Headers = FormSession::Headers;
    QCoro::Task<> startProgram(QByteArray pathAndQuery, Headers own, QWidget *context, QString what);

    FormSession &m_session;
    FormInterpreter &m_interpreter;
    FormFields &m_fields;
    FormLayout &m_layout;
    // Modal pages, in step with modalParams once pushed.
    QList<QPointer<QWidget>> m_modalPages;
    bool m_closeQueryRunning = false;
};
