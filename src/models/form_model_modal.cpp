// Modal forms and the requests that start a server program.

#include "models/app_context.h"
#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "json_models/personal_account_model.h"
#include "models/form_model.h"
#include "models/numbers.h"
#include "models/query_encoding.h"

namespace {
// Header values leave as UTF-8 bytes, so text outside ASCII is sent as multi-byte sequences.
QPair<QByteArray, QByteArray> header(const char *name, const QString &value)
{
    return qMakePair(QByteArray(name), value.toUtf8());
}
} // namespace

// Lays the form out into a fresh widget list, then records that list in modalStack. With two
// entries in modalParams and one stacked list, the new list is appended; with two of each, it
// replaces the top one. With both stacks empty nothing is stacked.
QCoro::Task<> FormModel::buildModalDialog(PersonalAccountModel document)
{
    // The height in the topmost modal parameters wins over the form's own. Without such
    // parameters, a form height that does not parse becomes 0.
    modalHeight = modalParams.isEmpty() ? parseSize(document.form.height).value_or(0) : modalParams.last().height;
    formName = document.form.name;
    scrollControllers.insert(formName, std::make_shared<ScrollController>());
    modalWidgets = newWidgetList();
    const auto width = parseSize(document.form.width);
    // A width that does not parse skips the layout but not the stack step or changed() below.
    if (!width) {
        logger().e(QStringLiteral("modal form: width is not a number: \"%1\"").arg(document.form.width));
    } else {
        const LayoutResult laid = loadOutPutList(document.form, modalWidgets, document.form.popupMenu, *width);
        if (!laid.ok)
            logger().e(QStringLiteral("modal form: ") + laid.error);
    }
    // The list goes on the stack even after a failed layout, so the two stacks stay in step.
    if (modalStack.size() < modalParams.size())
        modalStack.append(modalWidgets);
    else if (!modalStack.isEmpty())
        modalStack.last() = modalWidgets;
    emit changed();
    co_return;
}

// Restores the dialog that is on top of the stacks. Nothing is popped here, so the entries of a
// closed dialog must be gone before the call. An empty modalStack leaves all state as it is; an
// empty modalParams restores just the widget list.
void FormModel::backModalDialog()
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

// Lets one CloseQuery run at a time: a call made while another awaits its reply is logged and
// dropped, and its result is not sent.
QCoro::Task<> FormModel::closeQuery(QString result, QWidget *context)
{
    if (m_closeQueryRunning) {
        logger().i(QStringLiteral("CloseQuery: one is already under way"));
        co_return;
    }
    // The model can be destroyed during the await, so the flag, being a member, is reset only if
    // the model still exists.
    QPointer<FormModel> self(this);
    m_closeQueryRunning = true;
    co_await sendCloseQuery(std::move(result), context);
    if (self)
        m_closeQueryRunning = false;
}

QCoro::Task<> FormModel::sendCloseQuery(QString result, QWidget *context)
{
    QPointer<FormModel> self(this);
    Headers own;
    own.append(header("Path", path));
    own.append(header("Result", result));
    own.append(header("ZHT", QStringLiteral("1")));
    const Headers headers = requestHeaders(own);
    // The final false is awaitInterpreter: the result covers the request and its reply, not the
    // outcome of the command the reply carries.
    const EventResult sent =
        co_await sendCommand(QByteArray("GET"), QByteArray("/mobile~forms/CloseQuery"), headers, {}, context, false);
    if (!self)
        co_return;
    if (!sent.ok) {
        logger().e(QStringLiteral("CloseQuery: ") + sent.error);
        lastReply = sent.error;
        unblocked();
    }
}

// Common sender for the three program starters below. The arguments are taken by value so that
// they live in the coroutine across the await. A failure is logged under the caller's label, kept
// in lastReply and followed by unblocked().
QCoro::Task<> FormModel::startProgram(QByteArray pathAndQuery, Headers own, QWidget *context, QString what)
{
    QPointer<FormModel> self(this);
    own.append(header("ZHT", QStringLiteral("1")));
    const Headers headers = requestHeaders(own);
    const EventResult sent = co_await sendCommand(QByteArray("GET"), pathAndQuery, headers, {}, context, false);
    if (!self || sent.ok)
        co_return;
    logger().e(what + QStringLiteral(": ") + sent.error);
    lastReply = sent.error;
    unblocked();
}

QCoro::Task<> FormModel::execABLProg(QWidget *context, QString progId)
{
    co_await startProgram("/mobile~programs/execABLProgram?ProgId=" + encodeComponent(progId), Headers(), context,
                          QStringLiteral("execABLProg"));
}

QCoro::Task<> FormModel::execABLProgramDeepLink(QWidget *context, QString notification, QString progId, QString docId,
                                                QString typeId)
{
    Headers own;
    own.append(header("ProgId", progId));
    // Both ids share one header, joined by a bar: document 15 of type 3 gives "15|3".
    own.append(header("params", docId + u'|' + typeId));
    own.append(header("Notification", notification));
    co_await startProgram(QByteArray("/mobile~programs/execABLProgram?"), own, context,
                          QStringLiteral("execABLProgramDeepLink"));
}

// Differs from execABLProgramDeepLink in naming the program by Name instead of ProgId, and in
// passing params on exactly as received.
QCoro::Task<> FormModel::execABLProgramDeepLinkName(QWidget *context, QString notification, QString name,
                                                    QString params)
{
    Headers own;
    own.append(header("Name", name));
    own.append(header("params", params));
    own.append(header("Notification", notification));
    co_await startProgram(QByteArray("/mobile~programs/execABLProgram?"), own, context,
                          QStringLiteral("execABLProgramDeepLinkName"));
}
