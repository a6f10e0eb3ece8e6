// The progress dialog: its state and its commands.

#include "models/form_progress.h"

#include <QWidget>

#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "models/form_hooks.h"
#include "models/numbers.h"
#include "models/page_host.h"

// Holds the state of the progress dialog and applies the server's progress commands to it. Each
// command handler changes its part of the state and then calls emptyRequestProgress() with the
// request's ID, so the request is answered even when the command fails. The handlers share
// lastProgressToken, which commandSetProgressLabel() reads to decide whether the bar stays. Hiding
// can take two passes, joined by m_hideAfterViewer.
FormProgress::FormProgress(FormSession &session, FormInterpreter &interpreter, QObject *parent)
    : QObject(parent), m_session(session), m_interpreter(interpreter)
{}

void FormProgress::sectionParse(const QString &text)
{
    // Splitting an empty string would give one empty step, so "" is handled apart. "a,b" gives two
    // steps, and "a,,b" gives three with an empty one in the middle.
    progressSections = text.isEmpty() ? QStringList() : text.split(u',');
    emit changed();
}

void FormProgress::setProgressValue(double value)
{
    progressValue = value;
    emit changed();
}

void FormProgress::hideProgressDialogs()
{
    PageHost *host = m_session.pageHost();
    if (!host)
        return;
    FormScreenKeys &keys = host->screenKeys();
    // hideDialogs() is called in either case. The flag makes hideHeldBackDialogs() call it once
    // more when the viewers are gone.
    if (keys.viewerOpen() && keys.dialogOpen())
        m_hideAfterViewer = true;
    keys.hideDialogs();
}

void FormProgress::hideHeldBackDialogs()
{
    if (!m_hideAfterViewer)
        return;
    // Cleared before the call, because hideProgressDialogs() sets it again if a viewer is still
    // open; clearing it afterwards would lose that request.
    m_hideAfterViewer = false;
    hideProgressDialogs();
}

QCoro::Task<Result<>> FormProgress::commandShowProgressDialog(const ButtonModel &reply, const Params &p, QString rid,
                                                              QPointer<QWidget> ctx)
{
    const QString &token = reply.token;
    // Value and token are set before sectionParse(), whose changed() then announces all three.
    progressValue = 0;
    lastProgressToken = token;
    sectionParse(p.sections);
    FormScreens &screens = m_interpreter.screens();
    // The hook may be unset or return null. The state is still updated and the request still
    // answered; only the dialog is missing.
    QWidget *dialog = screens.modalProgress ? screens.modalProgress(reply) : nullptr;
    if (dialog) {
        if (PageHost *host = m_session.pageHost())
            host->screenKeys().addProgressDialog(dialog);
    } else {
        logger().i(QStringLiteral("progress dialog: not available"));
    }
    m_interpreter.emptyRequestProgress(ctx, rid);
    co_return Result<>{};
}

QCoro::Task<Result<>> FormProgress::commandSetProgressSection(const ButtonModel &reply, const Params &p, QString rid,
                                                              QPointer<QWidget> ctx)
{
    const QString &token = reply.token;
    // An empty index means step 0. Text that parseWhole() rejects fails the command and leaves the
    // step and the last token unchanged.
    const auto index = p.index.isEmpty() ? std::optional<qint64>(0) : parseWhole(p.index);
    if (!index) {
        m_interpreter.emptyRequestProgress(ctx, rid);
        co_return Failure{QStringLiteral("номер шага не целое число: \"%1\"").arg(p.index)};
    }
    progressSectionIndex = int(*index);
    lastProgressToken = token;
    emit changed();
    m_interpreter.emptyRequestProgress(ctx, rid);
    co_return Result<>{};
}

QCoro::Task<Result<>> FormProgress::commandStepProgress(const ButtonModel &reply, const Params &, QString rid,
                                                        QPointer<QWidget> ctx)
{
    const QString &token = reply.token;
    // A step only brings a hidden bar back; the fill itself comes through setProgressValue().
    if (!showProgressBar) {
        showProgressBar = true;
        emit changed();
    }
    lastProgressToken = token;
    m_interpreter.emptyRequestProgress(ctx, rid);
    co_return Result<>{};
}

QCoro::Task<Result<>> FormProgress::commandSetProgressLabel(const ButtonModel &reply, const Params &p, QString rid,
                                                            QPointer<QWidget> ctx)
{
    const QString &token = reply.token;
    if (!p.text.isEmpty())
        progressLabel = p.text;
    static const QStringList barTokens{QStringLiteral("SetProgressSection"), QStringLiteral("SetProgressLabel"),
                                       QStringLiteral("ShowProgressDialog"), QStringLiteral("StepProgress")};
    // Must run before the token is overwritten below. If the last token was "StepProgress", the
    // label hides the bar, and the next step shows it again; after a token outside the list the
    // bar stays as it is.
    if (barTokens.contains(lastProgressToken))
        showProgressBar = false;
    lastProgressToken = token;
    emit changed();
    m_interpreter.emptyRequestProgress(ctx, rid);
    co_return Result<>{};
}

QCoro::Task<Result<>> FormProgress::commandHideProgressDialog(const ButtonModel &reply, const Params &, QString rid,
                                                              QPointer<QWidget> ctx)
{
    const QString &token = reply.token;
    progressLabel.clear();
    hideProgressDialogs();
    lastProgressToken = token;
    m_interpreter.emptyRequestProgress(ctx, rid);
    co_return Result<>{};
}

QCoro::Task<Result<>> FormProgress::commandProgressAnswer(const ButtonModel &, const Params &, QString rid,
                                                          QPointer<QWidget> ctx)
{
    // lastProgressToken is left alone, so a label command that follows still sees the token from
    // before this one.
    m_interpreter.emptyRequestProgress(ctx, rid);
    co_return Result<>{};
}
