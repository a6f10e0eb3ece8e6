#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "models/form_interpreter.h"
#include "models/form_session.h"

class FormProgress;
class QWidget;
struct Params;

// Files from and to the server, external links and the viewer pages: the
// work behind "SelectFile" and "ShellExecute". It keeps no state of its own,
// so it has nothing to notify.
class FormFiles final : public QObject {
    Q_OBJECT
public:
    FormFiles(FormSession &session, FormInterpreter &interpreter, FormProgress &progress, QObject *parent = nullptr);

    // "SelectFile": the file-open dialog, then the upload; cancelled answers {"Error": "1"}.
    QCoro::Task<> filePick(QString requestID, QWidget *context);
    // The upload protocol for the chosen files.
    QCoro::Task<> fileNameLoad(QString requestID, QStringList files, QWidget *context);
    // "ShellExecute" of a "…cfg" file: "RCDATA" written whole as Downloads/example.cfg.
    QCoro::Task<> fileUpload(ButtonModel reply);
    // "ShellExecute" of a link: the question, then the system browser.
    QCoro::Task<> openLink(QWidget *context, QString link);
    // A viewer page closed: a hide of the progress dialogs held back for it runs now.
    void viewerClosed();

    // ---- Command handlers (reply and p outlive each; rid is the "RequestID") ----
    QCoro::Task<Result<>> commandShellExecute(const ButtonModel &reply, const Params &p, QString rid,
                                              QPointer<QWidget> ctx);
    QCoro::Task<Result<>> commandSelectFile(const ButtonModel &reply, const Params &p, QString rid,
                                            QPointer<QWidget> ctx);

private:
    FormSession &m_session;
    FormInterpreter &m_interpreter;
    FormProgress &m_progress;
};
