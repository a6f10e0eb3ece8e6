// The command interpreter: what the client does with each server reply.

#include "models/numbers.h"
#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "json_models/json_background.h"
#include "json_models/personal_account_model.h"
#include "models/form_model.h"

namespace {

// A reply whose form has this many elements at its top is let go on a worker
// thread once laid out or refused: freeing its records takes longer than a UI
// step may.
constexpr qsizetype kReleaseAwayFrom = 2000;

qsizetype topElements(const PAForm &f)
{
    return f.shape.size() + f.label.size() + f.image.size() + f.sectionCheckBox.size() + f.radioButton.size() +
           f.sectionEditor.size() + f.sectionPanel.size() + f.tabbedPages.size() + f.categoryPanelGroup.size() +
           f.gradientPanel.size() + f.memo.size() + f.button.size();
}

void releaseReply(ButtonModel &reply)
{
    if (topElements(reply.form) >= kReleaseAwayFrom || topElements(reply.jsonData.form) >= kReleaseAwayFrom)
        destroyInBackground(reply);
}

} // namespace

QCoro::Task<Result<>> FormModel::tokenEvent(ButtonModel reply, QWidget *context)
{
    // The caller's widget (a tapped label or button) may go with the layout below.
    QPointer<QWidget> ctx(context);
    m_session.setLastReply(reply.jsbody);
    if (!reply.token.isEmpty())
        co_return co_await runCommand(reply, ctx);

    const bool noForm = reply.form.name == u"null_form";
    if (noForm && reply.result.isEmpty()) {
        // The chain ends here.
        m_sections.clearFormOnSection();
        logger().e(QStringLiteral("reply without command: ") + reply.jsbody);
        co_return Result<>{};
    }
    if (noForm)
        co_return co_await m_modals.closeModal(reply);

    // One co_await per statement: GCC 12 destroys the result of a conditional of two awaits twice.
    // A big form is laid out over several turns of the event loop.
    QPointer<FormModel> self(this);
    Result<> laid;
    if (m_modals.modalStack.isEmpty())
        laid = co_await m_sections.layOutSectionReply(reply);
    else
        laid = co_await m_modals.layOutModalReply(reply);
    if (!self) {
        releaseReply(reply);
        co_return laid;
    }
    if (!laid.ok())
        logger().e(QStringLiteral("form reply: ") + laid.error());
    closeAfterForm(reply, ctx);
    releaseReply(reply);
    co_return Result<>{};
}

// "ShowDataSet": the certificates family answers it in certificate mode, the data sets family otherwise.
QCoro::Task<Result<>> FormModel::commandShowDataSet(const ButtonModel &, const Params &p, QString rid,
                                                    QPointer<QWidget> ctx)
{
    m_dataSets.reset();
    if (m_certificates.certificateMode)
        co_return co_await m_certificates.commandShowDataSet(p, rid, ctx);
    co_return co_await m_dataSets.commandShowDataSet(p, rid, ctx);
}

QCoro::Task<Result<>> FormModel::commandShowProgressDialog(const ButtonModel &reply, const Params &p, QString rid,
                                                           QPointer<QWidget> ctx)
{
    // The form path is the model's; the dialog and its state are the progress family's.
    if (!p.path.isEmpty())
        m_modals.setPath(p.path);
    co_return co_await m_progress.commandShowProgressDialog(reply, p, rid, ctx);
}

QCoro::Task<Result<>> FormModel::commandExecuteParamDialog(const ButtonModel &, const Params &p, QString rid,
                                                           QPointer<QWidget> ctx)
{
    m_modals.openParamDialog(m_sections.sectionID, p.path, rid, ctx);
    co_return Result<>{};
}

void FormModel::closeAfterForm(const ButtonModel &reply, QPointer<QWidget> context)
{
    // The engine's own close query: the guard against a second press of the
    // user does not apply to it.
    if (reply.closeAfterEvent.isEmpty())
        m_sections.clearFormOnSection();
    else
        m_modals.sendCloseQuery(QStringLiteral("2"), m_session.contextOr(context));
}

// Each token's handler, by family; a token is matched as it stands (letter case included).
FormModel::CommandHandler FormModel::commandHandler(QStringView token)
{
    struct Entry {
        QStringView token;
        CommandHandler handler;
    };
// A row calls the handler of the family that owns the token.
#define LK_COMMAND(call)                                                                                               \
    [](FormModel &m, const ButtonModel &reply, const Params &p, QString rid, QPointer<QWidget> ctx) {                  \
        return m.call(reply, p, std::move(rid), std::move(ctx));                                                       \
    }
    static constexpr Entry table[] = {
        // Viewers and files
        {u"ShellExecute", LK_COMMAND(files().commandShellExecute)},
        {u"SelectFile", LK_COMMAND(files().commandSelectFile)},
        // Progress
        {u"ShowProgressDialog", LK_COMMAND(commandShowProgressDialog)},
        {u"SetProgressSection", LK_COMMAND(progress().commandSetProgressSection)},
        {u"StepProgress", LK_COMMAND(progress().commandStepProgress)},
        {u"SetProgressLabel", LK_COMMAND(progress().commandSetProgressLabel)},
        {u"HideProgressDialog", LK_COMMAND(progress().commandHideProgressDialog)},
        {u"ClearOutPut", LK_COMMAND(progress().commandProgressAnswer)},
        {u"OutPutText", LK_COMMAND(progress().commandProgressAnswer)},
        {u"ChangeStatusProgress", LK_COMMAND(progress().commandProgressAnswer)},
        {u"ClearFormOnSection", LK_COMMAND(sections().commandClearFormOnSection)},
        // Data sets and certificates
        {u"ShowDataSet", LK_COMMAND(commandShowDataSet)},
        {u"GetCertificateList", LK_COMMAND(certificates().commandGetCertificateList)},
        {u"ClientSignStream", LK_COMMAND(certificates().commandClientSignStream)},
        // NFC and barcode
        {u"ScanBarCode", LK_COMMAND(devices().commandScanBarCode)},
        {u"InitScanNFC", LK_COMMAND(devices().commandInitScanNFC)},
        {u"StopScanNFC", LK_COMMAND(devices().commandStopScanNFC)},
        {u"WriteNFC", LK_COMMAND(devices().commandWriteNFC)},
        // Message box and modal forms
        {u"MessageBox", LK_COMMAND(modals().commandMessageBox)},
        {u"ExecuteParamDialog", LK_COMMAND(commandExecuteParamDialog)},
        {u"ExecuteModalDialog", LK_COMMAND(modals().commandExecuteModalDialog)},
    };
#undef LK_COMMAND
    for (const Entry &entry : table) {
        if (entry.token == token)
            return entry.handler;
    }
    return nullptr;
}

QCoro::Task<Result<>> FormModel::runCommand(const ButtonModel &reply, QWidget *context)
{
    QPointer<QWidget> ctx(context);
    const QString &token = reply.token;
    const Params &p = reply.params;
    const QString rid = p.requestID;
    if (const CommandHandler handler = commandHandler(token))
        co_return co_await handler(*this, reply, p, rid, ctx);

    logger().i(QStringLiteral("unknown command \"%1\", answered empty").arg(token));
    emptyRequest(ctx, rid);
    co_return Result<>{};
}
