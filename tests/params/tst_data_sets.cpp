// Data sets and group trees: the table, layout and tree requests, the tree
// picker with its unfolding on demand, and its answers.

#undef QT_NO_CAST_FROM_ASCII

#include <QLabel>
#include <QScrollBar>
#include <QTimer>

#include <optional>
#include <tuple>

#include "form_widgets/form_field_widget/row_list_view.h"
#include "form_widgets/form_field_widget/tree_dialog.h"
#include "json_models/tree_list_model.h"
#include "params_fixture.h"
#include "params_widget/param_icon_button.h"
#include "support/row_taps.h"

namespace {

// Writes the body shape that the tree loads read: an object "Tree" holding an array "items". The
// leaf flag is a string, "1" for a leaf and "0" for a group that can unfold, not a JSON boolean.
// Ids and flags go in as plain C strings, which compiles as intended only with the ASCII casts
// allowed at the top.
QByteArray treeReply(std::initializer_list<std::tuple<const char *, const char *, const char *>> rows)
{
    QJsonArray items;
    for (const auto &[id, text, leaf] : rows)
        items.append(QJsonObject{{"ID", id}, {"Text", QString::fromUtf8(text)}, {"leaf", leaf}});
    return QJsonDocument(QJsonObject{{"Tree", QJsonObject{{"items", items}}}}).toJson(QJsonDocument::Compact);
}

// Keeps the order of the rows, so one comparison of the result checks which rows exist and where
// they stand. Texts and levels are left out.
QStringList idsOf(const QList<TreeItems> &rows)
{
    QStringList out;
    for (const TreeItems &r : rows)
        out << r.iD();
    return out;
}

// DlgType "2" asks for the tree picker, where tableRequests sends "1" for a table. The request id
// is a parameter because it comes back as a header of the answer, and because a test that runs two
// commands needs to tell them apart.
QByteArray showTree(const QString &requestID = "T1")
{
    return commandReply("ShowDataSet", {{"DlgType", "2"},
                                        {"Path", "tree/1"},
                                        {"RequestID", requestID},
                                        {"Title", "Выберите подразделение"}});
}

} // namespace

// Each test makes its own ParamsFixture, queues the server's replies by path, then either runs a
// server command or calls the data set methods directly. A reply has to be queued before the
// request that should receive it. The slots ending in _data only supply rows for the test of the
// same name.
class TestDataSets : public QObject {
    Q_OBJECT
private slots:
    void tableRequests();
    void tableWithoutTree();
    void groupTreeHeaders();
    void childrenFollowTheirGroup();
    void lateChildrenFindTheirGroup();
    void replyForAReplacedTreeDropped();
    void treePickerUnfoldsOnce();
    void treePickerAnswersTheTappedRow_data();
    void treePickerAnswersTheTappedRow();
    void treePickerClosedAnswersCancel();
    void treeNotLoadedAnswersCancel();
    void treeUnfoldKeepsTheOtherRows();
    void treeRowsAreAccessible();
    void bigRepliesReadOffTheUiThread_data();
    void bigRepliesReadOffTheUiThread();
};

// The whole exchange of a table command in order: fields, layout, one record, then the answer.
// Nobody taps anything here; the command answers by itself with an empty result.
void TestDataSets::tableRequests()
{
    ParamsFixture f;
    // Both replies wait on the same path and are used in the order queued: "f1" answers getFields
    // and "r1" answers getRecords.
    f.remote.queue("/mobile~programs/HandleTable", treeReply({{"f1", "Поле", "1"}}));
    f.remote.queue("/mobile~programs/HandleTable", treeReply({{"r1", "Запись", "1"}}));
    f.remote.queue("/mobile~programs/GetTableLayout", R"({"Layout":"x"})");
    f.run(commandReply("ShowDataSet", {{"DlgType", "1"}, {"Path", "tab/1"}, {"RequestID", "T1"}}));
    QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
    f.settle();
    const QList<RecordedRequest> &all = f.remote.server.requests();
    // Checked before any indexing: QCOMPARE leaves the test on a mismatch, so all[3] is not read
    // from a shorter list.
    QCOMPARE(all.size(), 4);
    QCOMPARE(all[0].method + ' ' + all[0].path + ' ' + all[0].body,
             QByteArray(R"(POST /mobile~programs/HandleTable {"command":"getFields"})"));
    QCOMPARE(all[1].method + ' ' + all[1].path, QByteArray("GET /mobile~programs/GetTableLayout"));
    QCOMPARE(all[2].body, QByteArray(R"({"command":"getRecords","first":0,"count":1})"));
    QCOMPARE(all[3].body, QByteArray(R"({"Result":""})"));
    // Stops before index 3, which is the answer and not a data request. The three data requests
    // must name the same path, section and licence.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(all[i].header("Path"), QByteArray("tab/1"));
        QCOMPARE(all[i].header("SectionID"), QByteArray("100"));
        QCOMPARE(all[i].header("LicGUID"), kParamGuid);
        QVERIFY(!all[i].hasHeader("ZHT") && !all[i].hasHeader("smart"));
    }
    QCOMPARE(paramHeaders(all[1]), byteList({"licguid", "content-type", "path", "sectionid", "objtype", "veskwebsrv"}));
    QCOMPARE(all[1].header("ObjType"), QByteArray("0"));
    // The records are added behind the fields; the second reply does not replace the rows of the
    // first.
    QCOMPARE(idsOf(f.form().dataSets().treeRows), (QStringList{"f1", "r1"}));
}

// Tells apart a reply with no tree at all, which is a success, and a reply whose tree lacks its
// "items", which is a failure.
void TestDataSets::tableWithoutTree()
{
    ParamsFixture f;
    f.remote.queue("/mobile~programs/HandleTable", R"({"RecordCount":"3"})");
    QVERIFY(QCoro::waitFor(f.form().dataSets().postHandleTable("tab/1", "getFields")));
    // A reply without "Tree" still leaves one row, a default one, so the list has a size of 1 and
    // not 0.
    QCOMPARE(f.form().dataSets().treeRows, (QList<TreeItems>{TreeItems{}}));
    QCOMPARE(f.form().session().lastReply(), QString(R"({"RecordCount":"3"})"));
    // "Tree" is present here but holds "rows" in place of "items". The load reports failure and
    // the row count stays at 1.
    f.remote.queue("/mobile~programs/HandleTable", R"({"Tree":{"rows":[]}})");
    QVERIFY(!QCoro::waitFor(f.form().dataSets().postHandleTable("tab/1", "getFields")));
    QCOMPARE(f.form().dataSets().treeRows.size(), 1);
}

void TestDataSets::groupTreeHeaders()
{
    ParamsFixture f;
    f.remote.queue("/mobile~programs/GetGroupTree", treeReply({{"1", "Группа", "0"}}));
    f.remote.queue("/mobile~programs/GetGroupTree", treeReply({{"11", "Вложенная", "1"}}));
    // No group id means the top level of the tree; the next call passes "1" and gets the children
    // of that group. The last argument is the row where the group stands.
    QVERIFY(QCoro::waitFor(f.form().dataSets().getGroupTree(std::nullopt, "tree/1", 0)));
    QVERIFY(QCoro::waitFor(f.form().dataSets().getGroupTree(QString("1"), "tree/1", 0)));
    const QList<RecordedRequest> sent = f.to("/mobile~programs/GetGroupTree");
    QCOMPARE(paramHeaders(sent[0]), byteList({"licguid", "content-type", "path", "sectionid", "objref", "veskwebsrv"}));
    // Only the request for children names a group: "groupid" and "current" come in between
    // "sectionid" and "objref", and both carry the group's id.
    QCOMPARE(paramHeaders(sent[1]),
             byteList({"licguid", "content-type", "path", "sectionid", "groupid", "current", "objref", "veskwebsrv"}));
    QCOMPARE(sent[1].header("GroupID"), QByteArray("1"));
    QCOMPARE(sent[1].header("Current"), QByteArray("1"));
    // Tree requests go out with section 99, while the table requests above carry 100.
    QCOMPARE(sent[1].header("SectionID"), QByteArray("99"));
    QCOMPARE(sent[1].header("ObjRef"), QByteArray("1"));
    QCOMPARE(sent[1].method, QByteArray("GET"));
    QCOMPARE(idsOf(f.form().dataSets().treeRows), (QStringList{"1", "11"}));
}

// Group "3" stands at row 3, so its children take rows 4 and 5, and the old rows "4" and "5" move
// down to 6 and 7. Children appended at the end would give the wrong order.
void TestDataSets::childrenFollowTheirGroup()
{
    ParamsFixture f;
    f.remote.queue(
        "/mobile~programs/GetGroupTree",
        treeReply(
            {{"0", "a", "0"}, {"1", "b", "0"}, {"2", "c", "0"}, {"3", "d", "0"}, {"4", "e", "1"}, {"5", "f", "1"}}));
    f.remote.queue("/mobile~programs/GetGroupTree", treeReply({{"31", "d1", "1"}, {"32", "d2", "1"}}));
    QCoro::waitFor(f.form().dataSets().getGroupTree(std::nullopt, "tree/1", 0));
    QCoro::waitFor(f.form().dataSets().getGroupTree(QString("3"), "tree/1", 3));
    QCOMPARE(idsOf(f.form().dataSets().treeRows), (QStringList{"0", "1", "2", "3", "31", "32", "4", "5"}));
}

// The row passed with a request can be out of date when the reply comes. Group "2" is asked for at
// row 1 but has moved to row 3 by then, so its child "21" belongs at row 4. Trusting the old row
// would put it at row 2, between "11" and "12".
void TestDataSets::lateChildrenFindTheirGroup()
{
    ParamsFixture f;
    f.remote.queue("/mobile~programs/GetGroupTree", treeReply({{"1", "a", "0"}, {"2", "b", "0"}}));
    QCoro::waitFor(f.form().dataSets().getGroupTree(std::nullopt, "tree/1", 0));
    FakeReply slow = FakeReply::json(treeReply({{"21", "b1", "1"}}));
    slow.delayMs = 300;
    f.remote.queue("/mobile~programs/GetGroupTree", slow);
    f.remote.queue("/mobile~programs/GetGroupTree", treeReply({{"11", "a1", "1"}, {"12", "a2", "1"}}));
    // Group 2 (row 1) first, then group 1 (row 0), whose children arrive first
    // and push group 2 down to row 3.
    auto second = f.form().dataSets().getGroupTree(QString("2"), "tree/1", 1);
    // Counts the top-level request too, so 2 means the slow one has reached the server and taken
    // the slow reply. Without this wait the request for group "1" could take it instead.
    QVERIFY(f.remote.waitFor("/mobile~programs/GetGroupTree", 2));
    QCoro::waitFor(f.form().dataSets().getGroupTree(QString("1"), "tree/1", 0));
    QCOMPARE(idsOf(f.form().dataSets().treeRows), (QStringList{"1", "11", "12", "2"}));
    QVERIFY(QCoro::waitFor(std::move(second)));
    QCOMPARE(idsOf(f.form().dataSets().treeRows), (QStringList{"1", "11", "12", "2", "21"}));
}

// A reply that belongs to a tree no longer shown must not touch the new one. Both trees have a
// group "1", so looking for the group by its id alone would wrongly find a place for the late
// child "11".
void TestDataSets::replyForAReplacedTreeDropped()
{
    ParamsFixture f;
    f.remote.queue("/mobile~programs/GetGroupTree", treeReply({{"1", "a", "0"}}));
    QCoro::waitFor(f.form().dataSets().getGroupTree(std::nullopt, "tree/1", 0));
    FakeReply slow = FakeReply::json(treeReply({{"11", "a1", "1"}}));
    slow.delayMs = 300;
    f.remote.queue("/mobile~programs/GetGroupTree", slow);
    auto late = f.form().dataSets().getGroupTree(QString("1"), "tree/1", 0);
    // The late request must have taken its slow reply before the next one is queued, or the new
    // tree could be filled from the wrong body.
    QVERIFY(f.remote.waitFor("/mobile~programs/GetGroupTree", 2));
    // A new data set replaces the tree; its own top has a row "1" as well.
    f.remote.queue("/mobile~programs/GetGroupTree", treeReply({{"1", "новая", "0"}}));
    f.run(showTree("T2"));
    // The dropped reply is reported to its caller as a failure, not as an empty success.
    QVERIFY(!QCoro::waitFor(std::move(late)));
    QCOMPARE(idsOf(f.form().dataSets().treeRows), (QStringList{"1"}));
    f.nav.closeAll();
}

// Taps the unfold button twice while the children are still on their way. The second tap must
// neither send another request nor fold the group again.
void TestDataSets::treePickerUnfoldsOnce()
{
    ParamsFixture f;
    f.remote.queue("/mobile~programs/GetGroupTree", treeReply({{"7", "Отделы", "0"}, {"8", "Склад", "1"}}));
    f.run(showTree());
    auto *dialog = qobject_cast<TreeDialog *>(f.nav.topOverlay());
    QVERIFY(dialog);
    QCOMPARE(dialog->titleLabel()->text(), QString("Выберите подразделение"));
    RowListView *rows = dialog->rows();
    QCOMPARE(rows->rowCount(), 2);
    // Rows have no rectangle until the view is laid out, and the button checks and taps below need
    // one.
    QTRY_VERIFY(rows->rowRect(0).width() > 0);
    QVERIFY(!rows->buttonRect(0).isEmpty());
    QVERIFY(rows->buttonRect(1).isEmpty()); // a leaf
    QVERIFY(rowAccessible(rows, 0)->state().collapsed);

    FakeReply children = FakeReply::json(treeReply({{"71", "Бухгалтерия", "1"}, {"72", "Кадры", "1"}}));
    children.delayMs = 200;
    f.remote.queue("/mobile~programs/GetGroupTree", children);
    // The third argument aims the tap at the unfold button; without it the tap lands on the row
    // and chooses it, as in treePickerAnswersTheTappedRow.
    QVERIFY(tapRow(rows, 0, true));
    // The group counts as expanded from the tap on, before its children arrive 200 ms later.
    QVERIFY(rowAccessible(rows, 0)->state().expanded);
    QVERIFY(tapRow(rows, 0, true));
    QTRY_COMPARE(f.form().dataSets().treeRows.size(), 4);
    f.settle();
    // One request for the top level and one for group "7". A second tap that asked again would
    // make it three.
    QCOMPARE(f.to("/mobile~programs/GetGroupTree").size(), 2);
    QCOMPARE(f.to("/mobile~programs/GetGroupTree")[1].header("GroupID"), QByteArray("7"));
    QCOMPARE(idsOf(f.form().dataSets().treeRows), (QStringList{"7", "71", "72", "8"}));
    QTRY_COMPARE(rows->rowCount(), 4);
    QCOMPARE(rows->keyAt(1), QString("71"));
    QCOMPARE(rowAccessible(rows, 1)->text(QAccessible::Name), QString("Бухгалтерия"));
    QVERIFY(rowAccessible(rows, 0)->state().expanded);
    QVERIFY(f.answers().isEmpty());
    f.nav.closeAll();
}

// A group can be chosen just like a leaf; the answer is the id of the tapped row in both cases.
void TestDataSets::treePickerAnswersTheTappedRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("a leaf") << 1 << QByteArray(R"({"Result":"8"})");
    QTest::newRow("a group") << 0 << QByteArray(R"({"Result":"7"})");
}

void TestDataSets::treePickerAnswersTheTappedRow()
{
    QFETCH(int, row);
    QFETCH(QByteArray, answer);
    ParamsFixture f;
    f.remote.queue("/mobile~programs/GetGroupTree", treeReply({{"7", "Отделы", "0"}, {"8", "Склад", "1"}}));
    f.run(showTree());
    auto *dialog = qobject_cast<TreeDialog *>(f.nav.topOverlay());
    QVERIFY(dialog);
    QCOMPARE(TreeDialog::indentFor("1"), 60);
    QTRY_VERIFY(dialog->rows()->rowRect(row).width() > 0);
    QVERIFY(tapRow(dialog->rows(), row));
    QTRY_VERIFY(f.nav.overlays().isEmpty());
    QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
    f.settle();
    QCOMPARE(f.answers(), QList<QByteArray>{answer});
    // The answer carries the id of the command that opened the picker, "T1" from showTree.
    QCOMPARE(f.to("/mobile~project/ResumeRequest")[0].header("RequestID"), QByteArray("T1"));
}

// Closing the picker still sends an answer, with an empty result, so the command does not stay
// unanswered.
void TestDataSets::treePickerClosedAnswersCancel()
{
    ParamsFixture f;
    f.remote.queue("/mobile~programs/GetGroupTree", treeReply({{"7", "Отделы", "0"}}));
    f.run(showTree());
    Overlay *dialog = f.nav.topOverlay();
    QVERIFY(qobject_cast<TreeDialog *>(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
    f.settle();
    QCOMPARE(f.answers(), QList<QByteArray>{R"({"Result":""})"});
}

// The server fails with a body that is not JSON. No picker opens, yet the command gets the same
// empty answer as a closed one.
void TestDataSets::treeNotLoadedAnswersCancel()
{
    ParamsFixture f;
    f.remote.queue("/mobile~programs/GetGroupTree", FakeReply::json("<html>", 500));
    f.run(showTree());
    QVERIFY(f.nav.overlays().isEmpty());
    QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
    f.settle();
    QCOMPARE(f.answers(), QList<QByteArray>{R"({"Result":""})"});
}

// An unfold inserts the children under their group and leaves the scroll
// position, the keyboard's row and every other row where they were; a
// notification that changes nothing about the rows changes nothing.
void TestDataSets::treeUnfoldKeepsTheOtherRows()
{
    ParamsFixture f;
    // Built in a loop since treeReply takes a fixed list of rows. Eighty groups make the list long
    // enough to scroll, with rows both above and below the one that unfolds.
    QJsonArray items;
    for (int i = 0; i < 80; ++i)
        items.append(QJsonObject{{"ID", QString::number(i)}, {"Text", QString("Группа %1").arg(i)}, {"leaf", "0"}});
    f.remote.queue("/mobile~programs/GetGroupTree",
                   QJsonDocument(QJsonObject{{"Tree", QJsonObject{{"items", items}}}}).toJson(QJsonDocument::Compact));
    f.run(showTree());
    auto *dialog = qobject_cast<TreeDialog *>(f.nav.topOverlay());
    QVERIFY(dialog);
    RowListView *rows = dialog->rows();
    QTRY_VERIFY(rows->rowRect(0).width() > 0);
    // Scrolled to group 40, which holds the keyboard.
    rows->scrollToRow(40);
    rows->setFocus();
    rows->setCurrentRow(40);
    QTRY_VERIFY(rows->verticalScrollBar()->value() > 0);
    // The scroll value and the row's rectangle are compared exactly later on, so they are read
    // only once the view has finished measuring its rows.
    QTRY_VERIFY(!rows->measuring());
    const int scrolled = rows->verticalScrollBar()->value();
    const QRect group = rows->rowRect(40);
    // Keeps the pointers themselves: comparing them later shows that a row kept its accessible
    // object and was not built anew.
    QList<QAccessibleInterface *> before;
    for (int i = 0; i < rows->rowCount(); ++i)
        before << rowAccessible(rows, i);

    // Nothing about the rows changed.
    emit f.form().dataSets().changed();
    QCoreApplication::processEvents();
    QCOMPARE(rows->verticalScrollBar()->value(), scrolled);
    for (int i = 0; i < rows->rowCount(); ++i)
        QCOMPARE(rowAccessible(rows, i), before.at(i));

    f.remote.queue("/mobile~programs/GetGroupTree", treeReply({{"401", "Отдел 1", "1"}, {"402", "Отдел 2", "1"}}));
    QVERIFY(tapRow(rows, 40, true));
    QTRY_COMPARE(rows->rowCount(), 82);
    QCOMPARE(f.to("/mobile~programs/GetGroupTree")[1].header("GroupID"), QByteArray("40"));
    QCOMPARE(rows->keyAt(41), QString("401"));
    QCOMPARE(rows->keyAt(42), QString("402"));
    QCOMPARE(rows->keyAt(43), QString("41"));
    QCOMPARE(rows->verticalScrollBar()->value(), scrolled);
    QCOMPARE(rows->rowRect(40), group);
    QCOMPARE(rows->currentRow(), 40);
    QVERIFY(rows->hasFocus());
    // The two children came in as an insertion; a reset of the whole view would have been counted
    // here.
    QCOMPARE(rows->resetCount(), 0);
    // Rows 0 to 40 keep their index and later ones move down by the two children, so old row 41 is
    // now found at 43.
    for (int i = 0; i < 80; ++i)
        QCOMPARE(rowAccessible(rows, i < 41 ? i : i + 2), before.at(i));
    // The keyboard goes on from the group to its first child.
    QTest::keyClick(rows, Qt::Key_Down);
    QCOMPARE(rows->currentRow(), 41);
    QTest::keyClick(rows, Qt::Key_Return);
    QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
    f.settle();
    QCOMPARE(f.answers(), QList<QByteArray>{R"({"Result":"401"})"});
}

// Reads, unfolds and chooses through the accessibility interface alone, without a mouse or key
// event.
void TestDataSets::treeRowsAreAccessible()
{
    ParamsFixture f;
    f.remote.queue("/mobile~programs/GetGroupTree", treeReply({{"7", "Отделы", "0"}, {"8", "Склад", "1"}}));
    f.run(showTree());
    auto *dialog = qobject_cast<TreeDialog *>(f.nav.topOverlay());
    QVERIFY(dialog);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(dialog->rows());
    QVERIFY(list);
    // A tree: a group is named by its own text, says whether it is
    // unfolded and unfolds by an action; it holds no button of its own.
    QCOMPARE(list->role(), QAccessible::Tree);
    QCOMPARE(list->childCount(), 2);
    QAccessibleInterface *group = list->child(0);
    QCOMPARE(group->role(), QAccessible::TreeItem);
    QCOMPARE(group->text(QAccessible::Name), QString("Отделы"));
    QVERIFY(group->state().expandable && group->state().collapsed && !group->state().expanded);
    QVERIFY(!list->child(1)->state().expandable);
    QCOMPARE(list->indexOfChild(group), 0);
    QCOMPARE(group->childCount(), 0);
    // The list must match exactly: a group offers press and expand, while the leaf below offers
    // press only.
    QCOMPARE(group->actionInterface()->actionNames(),
             (QStringList{QAccessibleActionInterface::pressAction(), "expand"}));
    QCOMPARE(list->child(1)->text(QAccessible::Name), QString("Склад"));
    QCOMPARE(list->child(1)->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    // Unfolded by an assistive tool.
    f.remote.queue("/mobile~programs/GetGroupTree", treeReply({{"71", "Бухгалтерия", "1"}}));
    group->actionInterface()->doAction("expand");
    QVERIFY(group->state().expanded && !group->state().collapsed);
    // The child takes index 1 and pushes the leaf "8" to index 2, which is why child(2) is pressed
    // below.
    QTRY_COMPARE(list->childCount(), 3);
    QCOMPARE(list->child(1)->text(QAccessible::Name), QString("Бухгалтерия"));
    // And the row's own action chooses it.
    list->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
    f.settle();
    QCOMPARE(f.answers(), QList<QByteArray>{R"({"Result":"8"})"});
}

// A tree of rows rows, each with a Cyrillic text.
QByteArray bigTreeReply(int rows)
{
    QByteArray out = R"({"Tree":{"items":[)";
    for (int i = 0; i < rows; ++i) {
        if (i > 0)
            out += ',';
        // The text is cut in two around the number, so that each row has its own text and the last
        // one can be recognised.
        out += R"({"ID":")" + QByteArray::number(i) + R"(","Text":"Подразделение )" + QByteArray::number(i) +
               R"( «Управление делами»","leaf":"1"})";
    }
    return out + "]}}";
}

void TestDataSets::bigRepliesReadOffTheUiThread_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("group tree") << "GetGroupTree";
    QTest::newRow("data set") << "HandleTable";
}

// Between the reply's arrival (the drawer's last reply is set then) and its
// rows, the UI thread's event loop turns: a timer started as the reply
// arrives fires before the rows are there. Read on the UI thread, the rows
// would come in the same step.
void TestDataSets::bigRepliesReadOffTheUiThread()
{
    QFETCH(QString, request);
    ParamsFixture f;
    const int rows = 100000;
    f.remote.queue("/mobile~programs/" + request.toUtf8(), bigTreeReply(rows));
    QTimer tick;
    tick.setSingleShot(true);
    // An interval of zero fires on the next turn of the event loop, so the timer tells whether the
    // loop ran at all.
    tick.setInterval(0);
    bool ticked = false;
    connect(&tick, &QTimer::timeout, [&] { ticked = true; });
    connect(&f.form().session(), &FormSession::lastReplyChanged, &tick, [&] { tick.start(); });
    std::optional<bool> tickedBeforeRows;
    connect(&f.form().dataSets(), &FormDataSets::changed, &tick, [&] {
        // Only the first change counts. A later one would see the timer fired in any case and hide
        // a load done in one step.
        if (!tickedBeforeRows)
            tickedBeforeRows = ticked;
    });
    const Result<> loaded = request == "GetGroupTree"
                                ? QCoro::waitFor(f.form().dataSets().getGroupTree(std::nullopt, "tree/1", 0))
                                : QCoro::waitFor(f.form().dataSets().postHandleTable("tab/1", "getRecords"));
    QVERIFY(loaded);
    QCOMPARE(f.form().dataSets().treeRows.size(), rows);
    QCOMPARE(f.form().dataSets().treeRows.last().text(), QString("Подразделение 99999 «Управление делами»"));
    // Makes sure a change was seen at all before the optional is read.
    QVERIFY(tickedBeforeRows.has_value());
    QVERIFY(*tickedBeforeRows);
}

QTEST_MAIN(TestDataSets)
#include "tst_data_sets.moc"
