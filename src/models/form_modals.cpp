// Modal forms, the commands that open them or a message box or a parameter
// dialog, and the requests that start a server program.

#include "models/form_modals.h"

#include <QPointer>
#include <QWidget>

#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "json_models/personal_account_model.h"
#include "models/form_fields.h"
#include "models/form_layout.h"
#include "models/form_hooks.h"
#include "models/modal_result.h"
#include "models/numbers.h"
#include "models/page_host.h"
#include "models/query_encoding.h"

// The session, interpreter, fields and layout are held as references and must outlive this object.
FormModals::FormModals(FormSession &session, FormInterpreter &interpreter, FormFields &fields, FormLayout &layout,
                       QObject *parent)
    : QObject(parent), m_session(session), m_interpreter(interpreter), m_fields(fields), m_layout(layout)
{}

std::optional<double> FormModals::takeScrollOffset()
{
    // The value -1 means that no offset is waiting. Taking one puts -1 back, so an offset of 120
    // is returned once and the next call gives nothing.
    if (modalScrollOffset == -1)
        return std::nullopt;
    return std::exchange(modalScrollOffset, -1);
}

// Builds the widgets of a form that is already announced in modalParams, or of one that has no
// entry there. A shorter modalStack means the top form has no list yet, so one is added; otherwise
// the top list is replaced, as on a rebuild. The document is taken by value because the layout
// goes on across suspensions.
QCoro::Task<> FormModals::buildModalDialog(PersonalAccountModel document)
{
    QPointer<FormModals> self(this);
    // An open dialog's height was checked and stored when its command came, so that one is
    // preferred; without an entry the form's own height counts, or 0 if it is no number.
    modalHeight = modalParams.isEmpty() ? parseSize(document.form.height).value_or(0) : modalParams.last().height;
    m_fields.setFormName(document.form.name);
    // A fresh list, because the old one may still be held by modalStack for the form beneath and
    // must not be appended to.
    modalWidgets = newWidgetList();
    const auto width = parseSize(document.form.width);
    if (!width) {
        logger().e(QStringLiteral("modal form: width is not a number: \"%1\"").arg(document.form.width));
    } else {
        qsizetype toMake = 0;
        const LayoutResult laid =
            m_layout.recordForm(document.form, modalWidgets, document.form.popupMenu, *width, toMake);
        // A failed layout is logged and the work goes on: toMake then covers the elements before
        // the bad one.
        if (!laid.ok())
            logger().e(QStringLiteral("modal form: ") + laid.error());
        // The widgets of a big form come over several turns of the event loop.
        const QList<PopupMenu> menus = document.form.popupMenu;
        const double formWidth = *width;
        co_await m_layout.makeWidgets(document.form, modalWidgets, menus, formWidth, toMake);
        // The object may have been destroyed during the wait, so no member may be touched before
        // this check.
        if (!self)
            co_return;
    }
    // The list goes on the stack even after a failed layout, so the two stacks stay in step.
    if (modalStack.size() < modalParams.size())
        modalStack.append(modalWidgets);
    else if (!modalStack.isEmpty())
        modalStack.last() = modalWidgets;
    emit changed();
    co_return;
}

// Makes the top of the stacks the current form again. It removes nothing itself, so callers take
// the closed form off first. With modalStack empty, nothing changes; with modalParams empty, just
// the widgets are restored.
void FormModals::backModalDialog()
{
    if (modalStack.isEmpty())
        return;
    modalWidgets = modalStack.last();
    if (modalParams.isEmpty())
        return;
    const ModalDialogParams &top = modalParams.last();
    path = top.path;
    requestID = top.requestID;
    modalCaption = top.caption;
    modalHeight = top.height;
}

QCoro::Task<> FormModals::closeQuery(QString result, QWidget *context)
{
    // A second call while one runs is dropped, not queued, so its result is not sent.
    if (m_closeQueryRunning) {
        logger().i(QStringLiteral("CloseQuery: one is already under way"));
        co_return;
    }
    QPointer<FormModals> self(this);
    m_closeQueryRunning = true;
    co_await sendCloseQuery(std::move(result), context);
    // The flag is a member, so it is cleared only if the object outlived the wait.
    if (self)
        m_closeQueryRunning = false;
}

QCoro::Task<> FormModals::sendCloseQuery(QString result, QWidget *context)
{
    QPointer<FormModals> self(this);
    Headers own;
    // Here path is still the member, the path of the current form. The local variable of the same
    // name declared below hides it from there on, so this header must be built before that line.
    own.append(httpHeader("Path", path));
    own.append(httpHeader("Result", result));
    own.append(httpHeader("ZHT", QStringLiteral("1")));
    const Headers headers = m_session.requestHeaders(own);
    // The wait lasts until the interpreter is done with the reply.
    BusyHold hold = m_session.busy();
    const QByteArray method = "GET";
    const QByteArray path = QByteArrayLiteral("/mobile~forms/CloseQuery");
    const QByteArray noBody;
    // The hold is moved into the call, so the wait does not end when this function returns.
    const Result<> sent =
        co_await m_interpreter.sendCommand(method, path, headers, noBody, context, false, false, std::move(hold));
    if (!self)
        co_return;
    if (!sent.ok()) {
        logger().e(QStringLiteral("CloseQuery: ") + sent.error());
        // The failure is also kept as the session's last reply, not just logged.
        m_session.setLastReply(sent.error());
    }
}

// Replaces the content of the open top form with the form in the reply. The reply is a reference
// used across a suspension, so the caller must keep it alive until the task ends. Height, path and
// form name are taken over before the width is checked, so a bad width leaves them changed.
QCoro::Task<Result<>> FormModals::layOutModalReply(ButtonModel &reply)
{
    PAForm &form = reply.form;
    modalWidgets = newWidgetList();
    const auto height = parseSize(form.height);
    if (!height)
        co_return Failure{QStringLiteral("высота формы не число: \"%1\"").arg(form.height)};
    modalHeight = *height;
    // A form without a path keeps the current one.
    if (!form.path.isEmpty())
        path = form.path;
    m_fields.setFormName(form.name);
    const auto width = parseSize(form.width);
    if (!width)
        co_return Failure{QStringLiteral("ширина формы не число: \"%1\"").arg(form.width)};
    // Paired with unblocked on each later exit where the object still exists; a new early return
    // below needs the call too.
    m_session.blocked();
    qsizetype toMake = 0;
    const LayoutResult laid = m_layout.recordForm(form, modalWidgets, form.popupMenu, *width, toMake);
    // The widgets of a big form come over several turns of the event loop.
    QPointer<FormModals> self(this);
    // Kept for comparison alone and not dereferenced: it shows after the wait whether modalWidgets
    // is still the list this call filled.
    const WidgetList *laidInto = modalWidgets.get();
    const QList<PopupMenu> menus = form.popupMenu;
    const double formWidth = *width;
    co_await m_layout.makeWidgets(form, modalWidgets, menus, formWidth, toMake);
    if (!self)
        co_return Failure{FailureKind::Gone, QStringLiteral("model gone")};
    // Another form took over during the wait. Its list must not be overwritten on the stack, so
    // this call ends without a changed signal.
    if (modalWidgets.get() != laidInto) {
        m_session.unblocked();
        co_return Failure{QStringLiteral("форма заменена другой, пока строилась")};
    }
    // The top form shows what was laid out, even after a failure.
    if (!modalStack.isEmpty())
        modalStack.last() = modalWidgets;
    m_session.unblocked();
    emit changed();
    // Reported after the partial form is shown, so the caller learns of the failure while the
    // elements before it are visible.
    if (!laid.ok())
        co_return Failure{laid.error()};
    co_return Result<>{};
}

// Takes the top form off, closes its page, answers the waiting program and, after that answer,
// restores the form beneath. Until then path is empty and modalWidgets is a blank list. Both are
// reset even when no form is open and the call fails.
QCoro::Task<Result<>> FormModals::closeModal(const ButtonModel &reply)
{
    QPointer<FormModals> self(this);
    path.clear();
    modalWidgets = newWidgetList();
    if (modalParams.isEmpty())
        co_return Failure{QStringLiteral("закрытие формы: нет открытой модальной формы")};
    // The list is removed only if the top form has one. With 2 entries in modalParams and 1 list,
    // the list belongs to the form beneath and stays.
    if (modalStack.size() == modalParams.size())
        modalStack.removeLast();
    modalParams.removeLast();
    // That form's own page, whatever is on top of it now.
    QPointer<QWidget> page = m_modalPages.isEmpty() ? nullptr : m_modalPages.takeLast();
    PageHost *host = m_session.pageHost();
    // The page pointer is null if the page was destroyed earlier; the answer is sent all the same.
    if (page && host)
        host->closePage(page);
    // Read before backModalDialog puts the request of the form beneath in its place; the answer
    // must go to the closed form's program.
    const QString closedRequest = requestID;
    const QString key = QStringLiteral("Result");
    const QString noRecord;
    QWidget *shown = m_session.navigatorContext();
    co_await m_interpreter.postResumeRequest(reply.result, key, closedRequest, noRecord, shown);
    if (!self)
        co_return Result<>{};
    backModalDialog();
    emit changed();
    co_return Result<>{};
}

// The common path of the program starters. Success needs no more work here, because the reply goes
// to the interpreter; a failure is logged under the name in what and kept as the last reply.
QCoro::Task<> FormModals::startProgram(QByteArray pathAndQuery, Headers own, QWidget *context, QString what)
{
    QPointer<FormModals> self(this);
    own.append(httpHeader("ZHT", QStringLiteral("1")));
    const Headers headers = m_session.requestHeaders(own);
    BusyHold hold = m_session.busy();
    const QByteArray method = "GET";
    const QByteArray noBody;
    const Result<> sent = co_await m_interpreter.sendCommand(method, pathAndQuery, headers, noBody, context, false,
                                                             false, std::move(hold));
    if (!self || sent.ok())
        co_return;
    logger().e(what + QStringLiteral(": ") + sent.error());
    m_session.setLastReply(sent.error());
}

QCoro::Task<> FormModals::execABLProg(QWidget *context, QString progId)
{
    // The id is part of the query here and is therefore encoded; the deep link variants send
    // theirs as headers.
    const QByteArray pathAndQuery = "/mobile~programs/execABLProgram?ProgId=" + encodeComponent(progId);
    const Headers none;
    const QString what = QStringLiteral("execABLProg");
    co_await startProgram(pathAndQuery, none, context, what);
}

QCoro::Task<> FormModals::execABLProgramDeepLink(QWidget *context, QString notification, QString progId, QString docId,
                                                 QString typeId)
{
    Headers own;
    own.append(httpHeader("ProgId", progId));
    // Both ids travel in one header, joined by a bar: document 15 of type 3 gives "15|3".
    own.append(httpHeader("params", docId + u'|' + typeId));
    own.append(httpHeader("Notification", notification));
    const QByteArray path = QByteArrayLiteral("/mobile~programs/execABLProgram?");
    const QString what = QStringLiteral("execABLProgramDeepLink");
    co_await startProgram(path, own, context, what);
}

QCoro::Task<> FormModals::execABLProgramDeepLinkName(QWidget *context, QString notification, QString name,
                                                     QString params)
{
    Headers own;
    // Selects the program by name instead of by "ProgId", and passes params on unchanged.
    own.append(httpHeader("Name", name));
    own.append(httpHeader("params", params));
    own.append(httpHeader("Notification", notification));
    const QByteArray path = QByteArrayLiteral("/mobile~programs/execABLProgram?");
    const QString what = QStringLiteral("execABLProgramDeepLinkName");
    co_await startProgram(path, own, context, what);
}

QCoro::Task<Result<>> FormModals::commandMessageBox(const ButtonModel &reply, const Params &, QString rid,
                                                    QPointer<QWidget> ctx)
{
    FormScreens &screens = m_interpreter.screens();
    if (screens.showMessage)
        screens.showMessage(m_session.contextOr(ctx), reply);
    else {
        unbound("MessageBox");
        // Not awaited: a QCoro task starts when called and runs on without its Task object, so the
        // command ends without waiting for the answer to be sent.
        m_interpreter.emptyRequest(ctx, rid);
    }
    co_return Result<>{};
}

// The path parameter hides the member of that name, so the current modal form's state is
// untouched. If the page cannot be pushed, the program gets an empty "Result".
void FormModals::openParamDialog(const QString &sectionID, const QString &path, const QString &rid,
                                 QPointer<QWidget> ctx)
{
    FormScreens &screens = m_interpreter.screens();
    QWidget *page = screens.paramDialog ? screens.paramDialog(sectionID, path, rid) : nullptr;
    if (!m_session.pushPage(page)) {
        unbound("ExecuteParamDialog");
        m_interpreter.postResumeRequest(QString(), QStringLiteral("Result"), rid, QString(), ctx);
    }
}

QCoro::Task<Result<>> FormModals::commandExecuteModalDialog(const ButtonModel &reply, const Params &p, QString rid,
                                                            QPointer<QWidget> ctx)
{
    // The new form comes from jsonData here, whereas layOutModalReply reads the form of the reply
    // itself.
    const PAForm &form = reply.jsonData.form;
    const auto height = parseSize(form.height);
    // Checked before any member changes, so this exit has nothing to undo.
    if (!height) {
        // Nothing of the form is kept; the server hears "Отмена".
        m_interpreter.postResumeRequest(modalResultCode(1), QStringLiteral("Result"), rid, QString(), ctx);
        co_return Failure{QStringLiteral("высота модальной формы не число: \"%1\"").arg(form.height)};
    }
    path = form.path;
    requestID = rid;
    modalCaption = p.caption;
    // Entered before the page is created, so the form's state is in place when the hook runs. The
    // failure branch has to take it back.
    modalParams.append(ModalDialogParams{path, modalCaption, requestID, *height});
    FormScreens &screens = m_interpreter.screens();
    QWidget *page = screens.modalDialog ? screens.modalDialog(reply) : nullptr;
    if (m_session.pushPage(page)) {
        m_modalPages.append(page);
    } else {
        unbound("ExecuteModalDialog");
        modalParams.removeLast();
        // A list is present for this form only if it was built in the meantime: with 1 entry left
        // and 2 lists the second goes, with 1 and 1 the list belongs to the form beneath.
        if (modalStack.size() > modalParams.size())
            modalStack.removeLast();
        path.clear();
        backModalDialog();
        // Answers with rid, not with the member requestID, which backModalDialog may just have set
        // to the request of the form beneath.
        m_interpreter.postResumeRequest(modalResultCode(1), QStringLiteral("Result"), rid, QString(), ctx);
    }
    co_return Result<>{};
}
