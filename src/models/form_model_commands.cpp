// The command interpreter: what the client does with each server reply.

#include "models/app_context.h"
#include "models/numbers.h"
#include "models/page_host.h"
#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "json_models/personal_account_model.h"
#include "models/form_model.h"

void FormModel::unbound(const char *what)
{
    logger().i(QStringLiteral("%1: not available, answered as cancelled").arg(QLatin1StringView(what)));
}

QWidget *FormModel::contextOr(QWidget *context) const { return context ? context : navigatorContext(); }

bool FormModel::pushPage(QWidget *page)
{
    PageHost *host = pageHost();
    if (!page)
        return false;
    if (!host) {
        delete page;
        return false;
    }
    host->pushPage(page);
    return true;
}

QCoro::Task<EventResult> FormModel::tokenEvent(ButtonModel reply, QWidget *context)
{
    // The caller's widget (a tapped label or button) may go with the layout below.
    QPointer<QWidget> ctx(context);
    lastReply = reply.jsbody;
    if (!reply.token.isEmpty())
        co_return co_await runCommand(reply, ctx);

    const bool noForm = reply.form.name == u"null_form";
    if (noForm && reply.result.isEmpty()) {
        // The chain ends here.
        clearFormOnSection();
        logger().e(QStringLiteral("reply without command: ") + reply.jsbody);
        unblocked();
        emit changed();
        co_return EventResult{};
    }
    if (noForm)
        co_return co_await closeModal(reply);

    // One co_await per statement: GCC 12 destroys the result of a conditional of two awaits twice.
    EventResult laid;
    if (modalStack.isEmpty())
        laid = co_await layOutSectionReply(reply);
    else
        laid = co_await layOutModalReply(reply);
    if (!laid.ok)
        logger().e(QStringLiteral("form reply: ") + laid.error);
    closeAfterForm(reply, ctx);
    co_return EventResult{};
}

QCoro::Task<EventResult> FormModel::layOutModalReply(ButtonModel &reply)
{
    PAForm &form = reply.form;
    modalWidgets = newWidgetList();
    const auto height = parseSize(form.height);
    if (!height)
        co_return EventResult{false, QStringLiteral("высота формы не число: \"%1\"").arg(form.height)};
    modalHeight = *height;
    if (!form.path.isEmpty())
        path = form.path;
    formName = form.name;
    const auto width = parseSize(form.width);
    if (!width)
        co_return EventResult{false, QStringLiteral("ширина формы не число: \"%1\"").arg(form.width)};
    blocked();
    const LayoutResult laid = loadOutPutList(form, modalWidgets, form.popupMenu, *width);
    // The top form shows what was laid out, even after a failure.
    if (!modalStack.isEmpty())
        modalStack.last() = modalWidgets;
    unblocked();
    emit changed();
    if (!laid.ok)
        co_return EventResult{false, laid.error};
    co_return EventResult{};
}

QCoro::Task<EventResult> FormModel::layOutSectionReply(ButtonModel &reply)
{
    PAForm &form = reply.form;
    // A form that cannot be laid out leaves the one shown, with its values;
    // with none shown the page says the load failed, so back leads on.
    auto keepShown = [this](const QString &why) {
        if (!sectionWidgets || sectionWidgets->isEmpty())
            sectionLoadFailed = true;
        emit changed();
        return EventResult{false, why};
    };
    const auto width = parseSize(form.width);
    if (!width)
        co_return keepShown(QStringLiteral("ширина формы не число: \"%1\"").arg(form.width));
    const auto height = parseSize(form.height);
    if (!height)
        co_return keepShown(QStringLiteral("высота формы не число: \"%1\"").arg(form.height));
    // The layout writes the field values as it goes.
    const FormOpenSection shown = *this;
    const auto checks = checkBoxValues;
    const auto radios = radioValues;
    const auto editors = editorValues;
    const auto tags = editorTags;
    sectionWidgets = newWidgetList();
    sectionLoadFailed = false;
    formWidth = *width;
    formHeight = *height;
    formName = form.name;
    editorValues.clear();
    blocked();
    const LayoutResult laid = loadOutPutList(form, sectionWidgets, form.popupMenu, formWidth);
    unblocked();
    if (!laid.ok) {
        static_cast<FormOpenSection &>(*this) = shown;
        checkBoxValues = checks;
        radioValues = radios;
        editorValues = editors;
        editorTags = tags;
        co_return keepShown(laid.error);
    }
    progID = form.floatingButton ? form.floatingButton->progID : QString();
    sectionCache.insert(sectionID, sectionWidgets);
    sectionNames.insert(sectionID, form.name);
    sectionProgIDs.insert(sectionID, progID);
    sectionStates.insert(sectionID, SectionFormState{formWidth, formHeight, {}, {}, {}, {}});
    emit changed();
    co_return EventResult{};
}

void FormModel::closeAfterForm(const ButtonModel &reply, QPointer<QWidget> context)
{
    // The engine's own close query: the guard against a second press of the
    // user does not apply to it.
    if (reply.closeAfterEvent.isEmpty())
        clearFormOnSection();
    else
        sendCloseQuery(QStringLiteral("2"), contextOr(context));
    unblocked();
}

QCoro::Task<EventResult> FormModel::closeModal(const ButtonModel &reply)
{
    QPointer<FormModel> self(this);
    path.clear();
    modalWidgets = newWidgetList();
    if (modalParams.isEmpty())
        co_return EventResult{false, QStringLiteral("закрытие формы: нет открытой модальной формы")};
    if (modalStack.size() == modalParams.size())
        modalStack.removeLast();
    modalParams.removeLast();
    // That form's own page, whatever is on top of it now.
    QPointer<QWidget> page = m_modalPages.isEmpty() ? nullptr : m_modalPages.takeLast();
    PageHost *host = pageHost();
    if (page && host)
        host->closePage(page);
    const QString closedRequest = requestID;
    co_await postResumeRequest(reply.result, QStringLiteral("Result"), closedRequest, QString(), navigatorContext());
    if (!self)
        co_return EventResult{};
    backModalDialog();
    unblocked();
    emit changed();
    co_return EventResult{};
}

// Each token's handler, by family; a token is matched as it stands (letter case included).
FormModel::CommandHandler FormModel::commandHandler(QStringView token)
{
    struct Entry {
        QStringView token;
        CommandHandler handler;
    };
// A row calls the handler of the family that owns the token.
#define LK_COMMAND(call)                                                                                              \
    [](FormModel &m, const ButtonModel &reply, const Params &p, QString rid, QPointer<QWidget> ctx) {                 \
        return m.call(reply, p, std::move(rid), std::move(ctx));                                                        \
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
        {u"ClearFormOnSection", LK_COMMAND(commandClearFormOnSection)},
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
        {u"MessageBox", LK_COMMAND(commandMessageBox)},
        {u"ExecuteParamDialog", LK_COMMAND(commandExecuteParamDialog)},
        {u"ExecuteModalDialog", LK_COMMAND(commandExecuteModalDialog)},
    };
#undef LK_COMMAND
    for (const Entry &entry : table) {
        if (entry.token == token)
            return entry.handler;
    }
    return nullptr;
}

QCoro::Task<EventResult> FormModel::runCommand(const ButtonModel &reply, QWidget *context)
{
    QPointer<QWidget> ctx(context);
    const QString &token = reply.token;
    const Params &p = reply.params;
    const QString rid = p.requestID;
    if (const CommandHandler handler = commandHandler(token))
        co_return co_await handler(*this, reply, p, rid, ctx);

    logger().i(QStringLiteral("unknown command \"%1\", answered empty").arg(token));
    emptyRequest(ctx, rid);
    co_return EventResult{};
}
