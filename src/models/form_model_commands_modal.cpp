// Commands that open a message box, a parameter dialog or a modal form.

#include "json_models/button_model.h"
#include "json_models/personal_account_model.h"
#include "models/form_model.h"
#include "models/modal_result.h"
#include "models/numbers.h"

// Opens the dialogs a reply asks for and, where one cannot be opened, answers the request at once
// so that the server is not left waiting for a result. The modal form also keeps records of its
// path, caption, request id and height, which are taken back when its page is refused.
QCoro::Task<EventResult> FormModel::commandMessageBox(const ButtonModel &reply, const Params &, QString rid,
                                                      QPointer<QWidget> ctx)
{
    if (m_screens.showMessage)
        m_screens.showMessage(contextOr(ctx), reply);
    else {
        unbound("MessageBox");
        emptyRequest(ctx, rid);
    }
    co_return EventResult{};
}

QCoro::Task<EventResult> FormModel::commandExecuteParamDialog(const ButtonModel &, const Params &p, QString rid,
                                                              QPointer<QWidget> ctx)
{
    QWidget *page = m_screens.paramDialog ? m_screens.paramDialog(sectionID, p.path, rid) : nullptr;
    if (!pushPage(page)) {
        unbound("ExecuteParamDialog");
        postResumeRequest(QString(), QStringLiteral("Result"), rid, QString(), ctx);
    }
    co_return EventResult{};
}

QCoro::Task<EventResult> FormModel::commandExecuteModalDialog(const ButtonModel &reply, const Params &p, QString rid,
                                                              QPointer<QWidget> ctx)
{
    const PAForm &form = reply.jsonData.form;
    // Parsed before the model is touched, so a refused height leaves path, requestID and
    // modalParams as they were.
    const auto height = parseSize(form.height);
    if (!height) {
        // Nothing of the form is kept; the server hears "Отмена".
        postResumeRequest(modalResultCode(1), QStringLiteral("Result"), rid, QString(), ctx);
        co_return EventResult{false, QStringLiteral("высота модальной формы не число: \"%1\"").arg(form.height)};
    }
    path = form.path;
    requestID = rid;
    modalCaption = p.caption;
    // Added before the page is built, so the failure branch has to remove it again.
    modalParams.append(ModalDialogParams{path, modalCaption, requestID, *height});
    unblocked();
    QWidget *page = m_screens.modalDialog ? m_screens.modalDialog(reply) : nullptr;
    if (pushPage(page)) {
        m_modalPages.append(page);
    } else {
        unbound("ExecuteModalDialog");
        modalParams.removeLast();
        // Trimmed only if the attempt left an extra entry: with one form open, modalParams is back
        // at 1 here, so a modalStack of 2 loses its last and one of 1 stays.
        if (modalStack.size() > modalParams.size())
            modalStack.removeLast();
        path.clear();
        backModalDialog();
        postResumeRequest(modalResultCode(1), QStringLiteral("Result"), rid, QString(), ctx);
    }
    co_return EventResult{};
}
