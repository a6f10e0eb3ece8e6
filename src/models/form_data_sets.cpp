// Data sets and group trees: the table, layout and tree requests behind
// "ShowDataSet" and the tree picker.

#include "models/form_data_sets.h"

#include <QWidget>

#include <QJsonDocument>
#include <QJsonObject>

#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "json_models/json_background.h"
#include "json_models/json_reader.h"
#include "models/form_hooks.h"
#include "models/form_session.h"

namespace {
// Fetches tables and group trees over HTTP and keeps their rows in one flat list, treeRows, which
// the table requests and the top of a tree append to and a group's children are inserted into.
// commandShowDataSet picks the path: a tree is loaded and handed to a picker, a table is loaded by
// three requests in order. Each request follows one pattern: send, check that the object still
// exists, store the reply's head as the session's last reply, then change the rows and emit
// changed(). Replies with rows are parsed in the background, so the object may be destroyed or the
// tree replaced during either wait.
const QString kGone = QStringLiteral("model gone");

// The tree of a table or group tree reply; nothing when the reply is unreadable.
Result<TreeListModel> readTree(QByteArray bytes) { return TreeListModel::read(std::move(bytes)); }

// rows with children put in at at.
void insertRows(QList<TreeItems> &rows, qsizetype at, QList<TreeItems> children)
{
    // Inserting at at + i keeps the children in reply order. With at = 2 and three children they
    // land at 2, 3 and 4, and the row that was at 2 ends up at 5.
    if (children.size() < 64) {
        for (qsizetype i = 0; i < children.size(); ++i)
            rows.insert(at + i, std::move(children[i]));
        return;
    }
    // One pass rather than a move of the rows below for each child.
    QList<TreeItems> joined;
    joined.reserve(rows.size() + children.size());
    // The rows are moved, not copied, so rows holds emptied items until the swap below puts the
    // joined list in its place.
    for (qsizetype i = 0; i < at; ++i)
        joined.append(std::move(rows[i]));
    for (TreeItems &child : children)
        joined.append(std::move(child));
    for (qsizetype i = at; i < rows.size(); ++i)
        joined.append(std::move(rows[i]));
    rows.swap(joined);
}

// An empty list takes over the new one whole instead of having items appended to it.
void appendRows(QList<TreeItems> &rows, QList<TreeItems> more)
{
    if (rows.isEmpty())
        rows = std::move(more);
    else
        rows.append(std::move(more));
}
} // namespace

FormDataSets::FormDataSets(FormSession &session, FormInterpreter &interpreter, QObject *parent)
    : QObject(parent), m_session(session), m_interpreter(interpreter)
{}

// Inserting an ID twice leaves one entry, yet changed() is emitted each time. Nothing here tells
// the caller whether the ID was new, so that has to be looked up in treeExpanded beforehand.
void FormDataSets::markExpanded(const QString &rowID)
{
    treeExpanded.insert(rowID);
    emit changed();
}

void FormDataSets::reset()
{
    releaseInBackground(treeRows);
    treeExpanded.clear();
    // getGroupTree compares this number with the one it noted before sending; without the step a
    // late reply would put its children into the new tree. No changed() is emitted here.
    ++m_treeSerial;
}

QCoro::Task<Result<>> FormDataSets::postHandleTable(QString path, QString command)
{
    // Becomes null when the object is destroyed during a wait. After each co_await it must be
    // checked before any member, m_session included, is touched.
    QPointer<FormDataSets> self(this);
    FormSession::Headers own;
    own.append(qMakePair(QByteArrayLiteral("Path"), path.toUtf8()));
    own.append(qMakePair(QByteArrayLiteral("SectionID"), QByteArrayLiteral("100")));
    // One record from the first; "first" and "count" are numbers.
    const QByteArray body =
        command == u"getRecords"
            ? QByteArrayLiteral(R"({"command":"getRecords","first":0,"count":1})")
            : QJsonDocument(QJsonObject{{QStringLiteral("command"), command}}).toJson(QJsonDocument::Compact);
    const QByteArray method = "POST";
    const QByteArray pathAndQuery = QByteArrayLiteral("/mobile~programs/HandleTable?");
    const FormSession::Headers headers = m_session.requestHeaders(own);
    FormSession::Reply reply = co_await m_session.send(method, pathAndQuery, headers, body);
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    // Taken while the reply is still whole, since the body is moved out below. For a good reply it
    // is replaced by the parse error if the body can't be read.
    QString error = reply.drawerText();
    if (reply.ok()) {
        m_session.setLastReply(ReplyText::headOf(reply->body));
        QByteArray bytes = std::move(reply->body);
        Result<TreeListModel> tree = co_await readBytesInBackground<TreeListModel>(std::move(bytes), readTree);
        if (!self)
            co_return Failure{FailureKind::Gone, kGone};
        if (tree) {
            appendRows(treeRows, std::move(tree->tree.treeItems));
            emit changed();
            co_return Result<>{};
        }
        error = tree.error();
    }
    logger().e(QStringLiteral("HandleTable: ") + error);
    m_session.setLastReply(error);
    // Two ways lead here: a failed request keeps its own failure kind, while a request that
    // succeeded with an unreadable body is reported as Failed.
    co_return Failure{reply.ok() ? FailureKind::Failed : reply.failureOf().kind, error};
}

QCoro::Task<Result<>> FormDataSets::getTableLayout(QString path)
{
    QPointer<FormDataSets> self(this);
    FormSession::Headers own;
    own.append(qMakePair(QByteArrayLiteral("Path"), path.toUtf8()));
    own.append(qMakePair(QByteArrayLiteral("SectionID"), QByteArrayLiteral("100")));
    own.append(qMakePair(QByteArrayLiteral("ObjType"), QByteArrayLiteral("0")));
    const QByteArray method = "GET";
    const QByteArray pathAndQuery = QByteArrayLiteral("/mobile~programs/GetTableLayout?");
    const FormSession::Headers headers = m_session.requestHeaders(own);
    const FormSession::Reply reply = co_await m_session.send(method, pathAndQuery, headers);
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    if (!reply.ok()) {
        logger().e(QStringLiteral("GetTableLayout: ") + reply.drawerText());
        m_session.setLastReply(reply.drawerText());
        co_return Failure{reply.failureOf().kind, reply.drawerText()};
    }
    // The body is not parsed and treeRows stays as it was; only the head of the reply is kept.
    m_session.setLastReply(ReplyText::headOf(reply->body));
    emit changed();
    co_return Result<>{};
}

QCoro::Task<Result<>> FormDataSets::getGroupTree(std::optional<QString> groupID, QString path, int rowIndex)
{
    QPointer<FormDataSets> self(this);
    // Noted before the first wait, to be compared after the last. If it is 4 here and reset()
    // makes it 5 meanwhile, the reply is dropped.
    const int tree = m_treeSerial;
    FormSession::Headers own;
    own.append(qMakePair(QByteArrayLiteral("Path"), path.toUtf8()));
    own.append(qMakePair(QByteArrayLiteral("SectionID"), QByteArrayLiteral("99")));
    // For the top of a tree both headers are left out, and rowIndex is not used either.
    if (groupID) {
        own.append(qMakePair(QByteArrayLiteral("GroupID"), groupID->toUtf8()));
        own.append(qMakePair(QByteArrayLiteral("Current"), groupID->toUtf8()));
    }
    own.append(qMakePair(QByteArrayLiteral("ObjRef"), QByteArrayLiteral("1")));
    const QByteArray method = "GET";
    const QByteArray pathAndQuery = QByteArrayLiteral("/mobile~programs/GetGroupTree?");
    const FormSession::Headers headers = m_session.requestHeaders(own);
    FormSession::Reply reply = co_await m_session.send(method, pathAndQuery, headers);
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    QString error = reply.drawerText();
    if (reply.ok()) {
        m_session.setLastReply(ReplyText::headOf(reply->body));
        QByteArray bytes = std::move(reply->body);
        Result<TreeListModel> read = co_await readBytesInBackground<TreeListModel>(std::move(bytes), readTree);
        if (!self)
            co_return Failure{FailureKind::Gone, kGone};
        if (read) {
            // Checked only after parsing, as reset() may run during the request or during the
            // parse. Cancelled lets the caller tell this from a real failure; treeRows is
            // untouched.
            if (tree != m_treeSerial) {
                // The tree it belongs to has been replaced.
                const QString dropped = QStringLiteral("GetGroupTree: reply for a closed tree dropped");
                logger().i(dropped);
                co_return Failure{FailureKind::Cancelled, dropped};
            }
            QList<TreeItems> &children = read->tree.treeItems;
            if (!groupID) {
                appendRows(treeRows, std::move(children));
            } else {
                // Rows above may have moved while the reply was on its way.
                int at = rowIndex;
                const QByteArray group = groupID->toUtf8();
                // rowIndex is only a first guess. The bounds are tested before the ID because the
                // list may have become shorter. If the group was at 3 and two rows were inserted
                // above it, the scan finds it at 5 and its children start at 6. The first row with
                // a matching ID wins.
                if (at < 0 || at >= treeRows.size() || treeRows.at(at).iDUtf8() != group) {
                    at = -1;
                    for (int i = 0; i < treeRows.size(); ++i)
                        if (treeRows.at(i).iDUtf8() == group) {
                            at = i;
                            break;
                        }
                }
                if (at < 0) {
                    const QString noRow = QStringLiteral("GetGroupTree: no row for the group ") + *groupID;
                    logger().e(noRow);
                    co_return Failure{noRow};
                }
                // One past the group's row, so the children directly follow their parent in the
                // flat list.
                insertRows(treeRows, at + 1, std::move(children));
            }
            emit changed();
            co_return Result<>{};
        }
        error = read.error();
    }
    logger().e(QStringLiteral("GetGroupTree: ") + error);
    m_session.setLastReply(error);
    co_return Failure{reply.ok() ? FailureKind::Failed : reply.failureOf().kind, error};
}

QCoro::Task<Result<>> FormDataSets::loadDataSetTable(QString path)
{
    QPointer<FormDataSets> self(this);
    const QString getFields = QStringLiteral("getFields");
    const Result<> fields = co_await postHandleTable(path, getFields);
    // The result is tested before self because it is a local of this coroutine and can be read
    // even when the object is gone; postHandleTable then already returned Gone. Rows appended
    // before a later step fails stay in treeRows.
    if (!fields)
        co_return fields;
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    const Result<> layout = co_await getTableLayout(path);
    if (!layout)
        co_return layout;
    if (!self)
        co_return Failure{FailureKind::Gone, kGone};
    const QString getRecords = QStringLiteral("getRecords");
    co_return co_await postHandleTable(path, getRecords);
}

QCoro::Task<Result<>> FormDataSets::commandShowDataSet(const Params &p, QString rid, QPointer<QWidget> ctx)
{
    QPointer<FormDataSets> self(this);
    FormScreens &screens = m_interpreter.screens();
    if (p.dlgType == u"2") {
        const Result<> loaded = co_await getGroupTree(std::nullopt, p.path, 0);
        // With the object gone there is no interpreter reference left to answer through, so the
        // command ends without a failure.
        if (!self)
            co_return Result<>{};
        // The picker receives rid and the command returns without answering the server itself.
        // Only the other branch resumes the request from here.
        if (loaded && screens.treeDialog) {
            screens.treeDialog(m_session.contextOr(ctx), p.path, rid, p.title);
        } else {
            // No tree to choose from: the server program hears "Отмена".
            if (!loaded)
                logger().e(QStringLiteral("ShowDataSet: the group tree was not loaded"));
            else
                unbound("tree picker");
            m_interpreter.postResumeRequest(QString(), QStringLiteral("Result"), rid, QString(), ctx);
        }
    } else if (p.dlgType == u"1") {
        // A table without a view of its own: its rows are kept, and the server is not left waiting.
        co_await loadDataSetTable(p.path);
        if (!self)
            co_return Result<>{};
        // Sent whether or not the table loaded; the load result is ignored here, as the failing
        // request has already logged its error.
        m_interpreter.emptyRequest(ctx, rid);
    }
    co_return Result<>{};
}
