#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "models/form_interpreter.h"
#include "models/form_session.h"

class QWidget;
struct Params;

// The progress dialog of a running server program: its steps, its bar and
// its label, and the commands that move them. The progress dialog listens to
// changed().
class FormProgress final : public QObject {
    Q_OBJECT
public:
    FormProgress(FormSession &session, FormInterpreter &interpreter, QObject *parent = nullptr);

    double progressValue = 0; // fill of the progress bar
    QStringList progressSections;
    int progressSectionIndex = 0;
    QString progressLabel;
    QString lastProgressToken;
    bool showProgressBar = true;

    // The steps of a "Sections" text (comma-separated; none for ""); notifies.
    void sectionParse(const QString &text);
    // The fill an answer's reply reported; notifies.
    void setProgressValue(double value);
    // Closes the stop confirmation and the progress dialogs; with a viewer
    // open over them the hide is held back until the viewers are gone.
    void hideProgressDialogs();
    // The last viewer closed: a hide held back for it runs now.
    void hideHeldBackDialogs();

    // ---- Command handlers (reply and p outlive each; rid is the "RequestID") ----
    QCoro::Task<Result<>> commandShowProgressDialog(const ButtonModel &reply, const Params &p, QString rid,
                                                    QPointer<QWidget> ctx);
    QCoro::Task<Result<>> commandSetProgressSection(const ButtonModel &reply, const Params &p, QString rid,
                                                    QPointer<QWidget> ctx);
    QCoro::Task<Result<>> commandStepProgress(const ButtonModel &reply, const Params &p, QString rid,
                                              QPointer<QWidget> ctx);
    QCoro::Task<Result<>> commandSetProgressLabel(const ButtonModel &reply, const Params &p, QString rid,
                                                  QPointer<QWidget> ctx);
    QCoro::Task<Result<>> commandHideProgressDialog(const ButtonModel &reply, const Params &p, QString rid,
                                                    QPointer<QWidget> ctx);
    // "ClearOutPut", "OutPutText", "ChangeStatusProgress": answered at once.
    QCoro::Task<Result<>> commandProgressAnswer(const ButtonModel &reply, const Params &p, QString rid,
                                                QPointer<QWidget> ctx);

signals:
    void changed();

private:
    FormSession &m_session;
    FormInterpreter &m_interpreter;
    bool m_hideAfterViewer = false; // progress dialogs to close once the viewers are gone
};
