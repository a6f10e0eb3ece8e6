// The command interpreter: what the client does with each server reply.

#include "models/app_context.h"
#include "models/page_host.h"
#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "json_models/personal_account_model.h"
#include "models/form_model.h"

namespace {
void unbound(const char *what) { logger().i(QStringLiteral("%1: not available, answered as cancelled").arg(QLatin1StringView(what))); }
} // namespace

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

    const EventResult laid = modalStack.isEmpty() ? co_await layOutSectionReply(reply) : co_await layOutModalReply(reply);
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
    sectionWidgets = newWidgetList();
    const auto width = parseSize(form.width);
    if (!width) {
        emit changed();
        co_return EventResult{false, QStringLiteral("ширина формы не число: \"%1\"").arg(form.width)};
    }
    formWidth = *width;
    const auto height = parseSize(form.height);
    if (!height) {
        emit changed();
        co_return EventResult{false, QStringLiteral("высота формы не число: \"%1\"").arg(form.height)};
    }
    formHeight = *height;
    formName = form.name;
    editorValues.clear();
    blocked();
    const LayoutResult laid = loadOutPutList(form, sectionWidgets, form.popupMenu, formWidth);
    unblocked();
    if (!laid.ok) {
        emit changed();
        co_return EventResult{false, laid.error};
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

void FormModel::hideProgressDialogs()
{
    PageHost *host = pageHost();
    if (!host)
        return;
    FormScreenKeys &keys = host->screenKeys();
    if (keys.viewerOpen() && keys.dialogOpen())
        m_hideAfterViewer = true;
    keys.hideDialogs();
}

QCoro::Task<EventResult> FormModel::runCommand(const ButtonModel &reply, QWidget *context)
{
    QPointer<FormModel> self(this);
    QPointer<QWidget> ctx(context);
    const QString &token = reply.token;
    const Params &p = reply.params;
    const QString rid = p.requestID;

    if (token == u"MessageBox") {
        if (m_screens.showMessage)
            m_screens.showMessage(contextOr(ctx), reply);
        else {
            unbound("MessageBox");
            emptyRequest(ctx, rid);
        }
    } else if (token == u"ShellExecute") {
        const QString &file = p.fileName;
        if (file.endsWith(u"cfg")) {
            if (m_services.fileUpload)
                m_services.fileUpload(reply);
            else
                unbound("configuration file");
            emptyRequest(ctx, rid);
        } else if (file.endsWith(u"pdf")) {
            co_await emptyRequest(ctx, rid);
            if (!self)
                co_return EventResult{};
            QWidget *page = m_screens.pdfViewer ? m_screens.pdfViewer(reply) : nullptr;
            if (pushPage(page))
                pageHost()->screenKeys().setPdfViewer(page);
            else
                unbound("PDF viewer");
        } else if (file.startsWith(u"http")) {
            if (m_services.openLink)
                co_await m_services.openLink(contextOr(ctx), file);
            else
                logger().i(QStringLiteral("link: not available"));
        } else {
            co_await emptyRequest(ctx, rid);
            if (!self)
                co_return EventResult{};
            QWidget *page = m_screens.imageViewer ? m_screens.imageViewer(reply) : nullptr;
            if (pushPage(page))
                pageHost()->screenKeys().setImageViewer(page);
            else
                unbound("image viewer");
        }
    } else if (token == u"ScanBarCode") {
        std::optional<QString> code;
        if (m_screens.barcodeDialog) {
            code = co_await m_screens.barcodeDialog(contextOr(ctx));
            if (!self)
                co_return EventResult{};
        } else {
            unbound("ScanBarCode");
        }
        if (!code || code->isEmpty() || *code == u"-1")
            emptyRequest(ctx, rid);
        else
            barCodeRequest(ctx, rid, *code);
    } else if (token == u"InitScanNFC") {
        nfcScanning = true;
        emptyRequest(ctx, rid);
        if (m_services.nfcStart)
            m_services.nfcStart(contextOr(ctx));
        else
            logger().i(QStringLiteral("NFC: not available"));
    } else if (token == u"StopScanNFC") {
        nfcScanning = false;
        emptyRequest(ctx, rid);
    } else if (token == u"WriteNFC") {
        if (m_services.writeNfc)
            m_services.writeNfc(contextOr(ctx), p.text);
        else
            logger().i(QStringLiteral("NFC: not available"));
        emptyRequest(ctx, rid);
    } else if (token == u"ExecuteParamDialog") {
        QWidget *page = m_screens.paramDialog ? m_screens.paramDialog(sectionID, p.path, rid) : nullptr;
        if (!pushPage(page)) {
            unbound("ExecuteParamDialog");
            postResumeRequest(QString(), QStringLiteral("Result"), rid, QString(), ctx);
        }
    } else if (token == u"ExecuteModalDialog") {
        const PAForm &form = reply.jsonData.form;
        const auto height = parseSize(form.height);
        if (!height) {
            // Nothing of the form is kept; the server hears "Отмена".
            postResumeRequest(modalResultCode(1), QStringLiteral("Result"), rid, QString(), ctx);
            co_return EventResult{false, QStringLiteral("высота модальной формы не число: \"%1\"").arg(form.height)};
        }
        path = form.path;
        requestID = rid;
        modalCaption = p.caption;
        modalParams.append(ModalDialogParams{path, modalCaption, requestID, *height});
        unblocked();
        QWidget *page = m_screens.modalDialog ? m_screens.modalDialog(reply) : nullptr;
        if (pushPage(page)) {
            m_modalPages.append(page);
        } else {
            unbound("ExecuteModalDialog");
            modalParams.removeLast();
            if (modalStack.size() > modalParams.size())
                modalStack.removeLast();
            path.clear();
            backModalDialog();
            postResumeRequest(modalResultCode(1), QStringLiteral("Result"), rid, QString(), ctx);
        }
    } else if (token == u"ShowProgressDialog") {
        progressValue = 0;
        if (!p.path.isEmpty())
            path = p.path;
        lastProgressToken = token;
        sectionParse(p.sections);
        QWidget *dialog = m_screens.modalProgress ? m_screens.modalProgress(reply) : nullptr;
        if (dialog) {
            if (PageHost *host = pageHost())
                host->screenKeys().addProgressDialog(dialog);
        } else {
            logger().i(QStringLiteral("progress dialog: not available"));
        }
        emptyRequestProgress(ctx, rid);
    } else if (token == u"ShowDataSet") {
        resetTreeRows();
        // Certificate mode: the certificate choice sheet over the server's certificate table.
        if (certificateMode) {
            if (!m_screens.showSignBottomSheet || !m_services.loadCertificateTable) {
                unbound("certificate choice");
                emptyRequest(ctx, rid);
                co_return EventResult{};
            }
            m_screens.showSignBottomSheet(contextOr(ctx), rid);
            certificatesLoaded = false;
            const bool loaded = co_await m_services.loadCertificateTable(p.path);
            if (!self)
                co_return EventResult{};
            // A table that did not load is not shown as complete.
            if (!loaded)
                co_return EventResult{false, QStringLiteral("таблица сертификатов не загружена")};
            certificatesLoaded = true;
            emit changed();
        } else if (p.dlgType == u"2") {
            const bool loaded = co_await getGroupTree(std::nullopt, p.path, 0);
            if (!self)
                co_return EventResult{};
            if (loaded && m_screens.treeDialog) {
                m_screens.treeDialog(contextOr(ctx), p.path, rid, p.title);
            } else {
                // No tree to choose from: the server program hears "Отмена".
                if (!loaded)
                    logger().e(QStringLiteral("ShowDataSet: the group tree was not loaded"));
                else
                    unbound("tree picker");
                postResumeRequest(QString(), QStringLiteral("Result"), rid, QString(), ctx);
            }
        } else if (p.dlgType == u"1") {
            // A table without a view of its own: its rows are kept, and the server is not left waiting.
            co_await loadDataSetTable(p.path);
            if (!self)
                co_return EventResult{};
            emptyRequest(ctx, rid);
        }
    } else if (token == u"GetCertificateList") {
        clearCertificates();
        certificateMode = true;
        std::optional<QString> lines;
        if (m_services.certificateList) {
            lines = co_await m_services.certificateList(contextOr(ctx));
            if (!self)
                co_return EventResult{};
        } else {
            unbound("GetCertificateList");
        }
        if (lines && !lines->isEmpty())
            postResumeRequest(*lines, QStringLiteral("Res"), rid, QString(), ctx);
        else
            emptyRequest(ctx, rid);
    } else if (token == u"ClientSignStream") {
        std::optional<QString> signedData;
        if (m_services.signStream) {
            signedData = co_await m_services.signStream(contextOr(ctx), p.serial, reply.rcdata);
            if (!self)
                co_return EventResult{};
        } else {
            unbound("ClientSignStream");
        }
        if (signedData)
            co_await postResumeRequest(*signedData, QStringLiteral("RCDATA"), rid, QString(), ctx);
        else
            emptyRequest(ctx, rid);
        if (!self)
            co_return EventResult{};
        unblocked();
    } else if (token == u"SelectFile") {
        if (m_services.filePick) {
            m_services.filePick(contextOr(ctx), rid);
        } else {
            unbound("SelectFile");
            postResumeRequest(QStringLiteral("1"), QStringLiteral("Error"), rid, QString(), ctx);
        }
    } else if (token == u"ClearFormOnSection") {
        clearFormPending = true;
        emptyRequestProgress(ctx, rid);
    } else if (token == u"SetProgressSection") {
        const auto index = p.index.isEmpty() ? std::optional<qint64>(0) : parseWhole(p.index);
        if (!index) {
            emptyRequestProgress(ctx, rid);
            co_return EventResult{false, QStringLiteral("номер шага не целое число: \"%1\"").arg(p.index)};
        }
        progressSectionIndex = int(*index);
        lastProgressToken = token;
        emit changed();
        emptyRequestProgress(ctx, rid);
    } else if (token == u"StepProgress") {
        if (!showProgressBar) {
            showProgressBar = true;
            emit changed();
        }
        lastProgressToken = token;
        emptyRequestProgress(ctx, rid);
    } else if (token == u"SetProgressLabel") {
        if (!p.text.isEmpty())
            progressLabel = p.text;
        static const QStringList barTokens{QStringLiteral("SetProgressSection"), QStringLiteral("SetProgressLabel"),
                                           QStringLiteral("ShowProgressDialog"), QStringLiteral("StepProgress")};
        if (barTokens.contains(lastProgressToken))
            showProgressBar = false;
        lastProgressToken = token;
        emit changed();
        emptyRequestProgress(ctx, rid);
    } else if (token == u"HideProgressDialog") {
        progressLabel.clear();
        hideProgressDialogs();
        lastProgressToken = token;
        emptyRequestProgress(ctx, rid);
    } else if (token == u"ClearOutPut" || token == u"OutPutText" || token == u"ChangeStatusProgress") {
        emptyRequestProgress(ctx, rid);
    } else {
        logger().i(QStringLiteral("unknown command \"%1\", answered empty").arg(token));
        emptyRequest(ctx, rid);
    }
    co_return EventResult{};
}
