#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "json_models/tree_list_model.h"
#include "models/form_interpreter.h"
#include "models/form_session.h"

class QWidget;
struct Params;

// The open data set or group tree of the form session: its rows, the groups
// unfolded, the table and tree requests behind "ShowDataSet", and the tree
// picker it opens. The tree picker listens to changed().
class FormDataSets final : public QObject {
    Q_OBJECT
public:
    FormDataSets(FormSession &session, FormInterpreter &interpreter, QObject *parent = nullptr);

    QList<TreeItems> treeRows;  // rows of the open data set or group tree
    QSet<QString> treeExpanded; // IDs of the tree rows whose children were requested

    // A row whose children are asked for now, so a second press sends nothing; notifies.
    void markExpanded(const QString &rowID);

    // A new data set: no rows, and a late group reply of the tree before is dropped.
    void reset();

    // Appends one part ("getFields" or "getRecords") of a plain table to treeRows.
    QCoro::Task<Result<>> postHandleTable(QString path, QString command);
    QCoro::Task<Result<>> getTableLayout(QString path);
    // Without a group: the top of a tree, appended. With one: that group's
    // children, inserted under the group's row (found by its ID when rows
    // have moved since the row index was taken). Each fails with the text the
    // developer drawer then shows.
    QCoro::Task<Result<>> getGroupTree(std::optional<QString> groupID, QString path, int rowIndex);
    // "ShowDataSet" with "DlgType" "1": the three table requests in order.
    QCoro::Task<Result<>> loadDataSetTable(QString path);

    // "ShowDataSet" outside certificate mode ("DlgType" "1" or "2"); p outlives it.
    QCoro::Task<Result<>> commandShowDataSet(const Params &p, QString rid, QPointer<QWidget> ctx);

signals:
    void changed();

private:
    FormSession &m_session;
    FormInterpreter &m_interpreter;
    int m_treeSerial = 0; // counts the trees shown, so a late group reply finds its own tree
};
