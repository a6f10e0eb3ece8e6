// Data sets and group trees: the table, layout and tree requests behind
// "ShowDataSet" and the tree picker.

#include <QJsonDocument>
#include <QJsonObject>

#include "data_parsers/logger.h"
#include "json_models/json_reader.h"
#include "json_models/tree_list_model.h"
#include "models/form_model.h"

namespace {
// The tree of a table or group tree reply; nothing when the reply is unreadable.
std::optional<TreeListModel> readTree(const QByteArray &body, QString &error)
{
    // One document carries the errors of both steps: ok() is asked after parsing and again after
    // fromJson, since reading the model can fail on well-formed JSON.
    const auto doc = JsonDocument::parse(body);
    if (doc->ok()) {
        TreeListModel model = TreeListModel::fromJson(doc->root());
        if (doc->ok())
            return model;
    }
    error = doc->error();
    return std::nullopt;
}
} // namespace

// Sends one table command and appends the rows of its reply to treeRows, keeping those already
// there. On failure the rows stay as they were and lastReply holds the error text instead of the
// reply.
QCoro::Task<bool> FormModel::postHandleTable(QString path, QString command)
{
    QPointer<FormModel> self(this);
    Headers own;
    own.append(qMakePair(QByteArrayLiteral("Path"), path.toUtf8()));
    own.append(qMakePair(QByteArrayLiteral("SectionID"), QByteArrayLiteral("100")));
    // One record from the first; "first" and "count" are numbers.
    const QByteArray body =
        command == u"getRecords"
            ? QByteArrayLiteral(R"({"command":"getRecords","first":0,"count":1})")
            : QJsonDocument(QJsonObject{{QStringLiteral("command"), command}}).toJson(QJsonDocument::Compact);
    const Reply reply =
        co_await send("POST", QByteArrayLiteral("/mobile~programs/HandleTable?"), requestHeaders(own), body);
    if (!self)
        co_return false;
    // Starts as the transport error and is overwritten by readTree when the body arrived but
    // cannot be read, so both failures share the ending below.
    QString error = reply.error;
    if (reply.ok) {
        lastReply = QString::fromUtf8(reply.body);
        if (const auto tree = readTree(reply.body, error)) {
            treeRows.append(tree->tree.treeItems);
            emit changed();
            co_return true;
        }
    }
    logger().e(QStringLiteral("HandleTable: ") + error);
    lastReply = error;
    co_return false;
}

// Fetches the layout and keeps it only as text in lastReply: it is not parsed here and adds no
// rows.
QCoro::Task<bool> FormModel::getTableLayout(QString path)
{
    QPointer<FormModel> self(this);
    Headers own;
    own.append(qMakePair(QByteArrayLiteral("Path"), path.toUtf8()));
    own.append(qMakePair(QByteArrayLiteral("SectionID"), QByteArrayLiteral("100")));
    own.append(qMakePair(QByteArrayLiteral("ObjType"), QByteArrayLiteral("0")));
    const Reply reply =
        co_await send("GET", QByteArrayLiteral("/mobile~programs/GetTableLayout?"), requestHeaders(own));
    if (!self)
        co_return false;
    if (!reply.ok) {
        logger().e(QStringLiteral("GetTableLayout: ") + reply.error);
        lastReply = reply.error;
        co_return false;
    }
    lastReply = QString::fromUtf8(reply.body);
    emit changed();
    co_return true;
}

// Loads the children of a group. Without groupID they are the top rows and go to the end of
// treeRows; with it they are inserted directly below the row of that group. rowIndex is only a
// hint of where that row was when the request was made.
QCoro::Task<bool> FormModel::getGroupTree(std::optional<QString> groupID, QString path, int rowIndex)
{
    QPointer<FormModel> self(this);
    // Remembered before the request and compared after it, so that children of one tree cannot
    // land in another that was opened in between.
    const int tree = m_treeSerial;
    Headers own;
    own.append(qMakePair(QByteArrayLiteral("Path"), path.toUtf8()));
    own.append(qMakePair(QByteArrayLiteral("SectionID"), QByteArrayLiteral("99")));
    if (groupID) {
        own.append(qMakePair(QByteArrayLiteral("GroupID"), groupID->toUtf8()));
        own.append(qMakePair(QByteArrayLiteral("Current"), groupID->toUtf8()));
    }
    own.append(qMakePair(QByteArrayLiteral("ObjRef"), QByteArrayLiteral("1")));
    const Reply reply = co_await send("GET", QByteArrayLiteral("/mobile~programs/GetGroupTree?"), requestHeaders(own));
    if (!self)
        co_return false;
    QString error = reply.error;
    if (reply.ok) {
        lastReply = QString::fromUtf8(reply.body);
        if (const auto read = readTree(reply.body, error)) {
            if (tree != m_treeSerial) {
                // The tree it belongs to has been replaced.
                logger().i(QStringLiteral("GetGroupTree: reply for a closed tree dropped"));
                co_return false;
            }
            const QList<TreeItems> &children = read->tree.treeItems;
            if (!groupID) {
                treeRows.append(children);
            } else {
                // Rows above may have moved while the reply was on its way.
                int at = rowIndex;
                // The hint holds only if it is in range and the row there still has the id. If the
                // group was at 3 and two rows were inserted above it, row 3 has another id and the
                // search below finds the group at 5.
                if (at < 0 || at >= treeRows.size() || treeRows.at(at).iD != *groupID) {
                    at = -1;
                    for (int i = 0; i < treeRows.size(); ++i)
                        if (treeRows.at(i).iD == *groupID) {
                            // With a repeated id the first row wins.
                            at = i;
                            break;
                        }
                }
                if (at < 0) {
                    logger().e(QStringLiteral("GetGroupTree: no row for the group ") + *groupID);
                    co_return false;
                }
                // Each child goes one place further than the last, which keeps the server's order:
                // for a group at 5, three children land at 6, 7 and 8.
                for (int i = 0; i < children.size(); ++i)
                    treeRows.insert(at + 1 + i, children.at(i));
            }
            emit changed();
            co_return true;
        }
    }
    logger().e(QStringLiteral("GetGroupTree: ") + error);
    lastReply = error;
    co_return false;
}

// Runs three requests strictly one after another: fields, layout, records. The order matters
// because the field rows and the record rows are appended to the same treeRows. The first failure
// stops the chain, and the step that failed has already logged it and set lastReply.
QCoro::Task<bool> FormModel::loadDataSetTable(QString path)
{
    QPointer<FormModel> self(this);
    const bool fields = co_await postHandleTable(path, QStringLiteral("getFields"));
    if (!fields || !self)
        co_return false;
    const bool layout = co_await getTableLayout(path);
    if (!layout || !self)
        co_return false;
    co_return co_await postHandleTable(path, QStringLiteral("getRecords"));
}
