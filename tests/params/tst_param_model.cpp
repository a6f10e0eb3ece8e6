// The parameter dialog model against a scripted server: the description
// request and its rows, the parameter property and value-list requests, the
// reload on "NeedRefresh", and the answers of the dialog page.

#undef QT_NO_CAST_FROM_ASCII

#include <QPushButton>
#include "ui/app_bar_button.h"
#include <QUrlQuery>

#include "json_models/json_reader.h"
#include "models/authorization_model.h"
#include "params_fixture.h"
#include "section/param_dialog.h"

// Makes FakeReply usable as a test data column, which failedReloadKeepsRows_data needs because
// QTest passes column values through QMetaType. The macro has to stay at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(FakeReply)

namespace {

// Flattens the rows into one token per row, joined by single spaces, so that one comparison checks
// kinds, order, parameter IDs and spacer heights together. A spacer of height 10, a calendar row
// for ID 3 and the buttons give "gap10 calendar:3 buttons". A new row kind needs its own case
// here, since a row that matches no case adds no token.
QString kindsOf(const QList<ParamRow> &rows)
{
    QStringList out;
    for (const ParamRow &r : rows) {
        switch (r.kind) {
        case ParamRow::Kind::Spacer:
            out << "gap" + QString::number(r.height);
            break;
        case ParamRow::Kind::Calendar:
            out << "calendar:" + r.item.iD;
            break;
        case ParamRow::Kind::Ellipsis:
            out << "ellipsis:" + r.item.iD;
            break;
        case ParamRow::Kind::Buttons:
            out << "buttons";
            break;
        }
    }
    return out.join(' ');
}

// The server command that opens the dialog page. The RequestID given here is the one pageAnswers
// expects back in the header of the ResumeRequest call.
QByteArray executeParamDialog(const QString &requestID, const QString &path = "p/1")
{
    return commandReply("ExecuteParamDialog", {{"Path", path}, {"RequestID", requestID}});
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which QTest then runs once
// per table row. Tests that need the server build their own ParamsFixture, so queued replies and
// model state do not carry over between them. Replies are queued per path and handed out in that
// order, so they must be queued before the call that uses them.
class TestParamModel : public QObject {
    Q_OBJECT
private slots:
    void rowKind_data();
    void rowKind();
    void dialogRequestAndRows();
    void dialogWithoutParameters();
    void failedReloadKeepsRows_data();
    void failedReloadKeepsRows();
    void dialogValuesObject();
    void propertyHeaders_data();
    void propertyHeaders();
    void propertyValueReachesServerWhole();
    void needRefresh_data();
    void needRefresh();
    void valueList();
    void secondDialogNeverShowsFirstRows();
    void lateReplyOfOlderLoadIsDropped();
    void pageAnswers_data();
    void pageAnswers();
    void choiceLeadsToATree();
};

// Maps an edit style to the row it produces: "2" and "6" give a calendar, "32" gives no row, and
// the other listed styles give an ellipsis row.
void TestParamModel::rowKind_data()
{
    QTest::addColumn<QString>("editStyle");
    QTest::addColumn<QString>("row");
    QTest::newRow("2 calendar") << "2"
                                << "calendar";
    QTest::newRow("6 calendar") << "6"
                                << "calendar";
    QTest::newRow("0 plain ellipsis") << "0"
                                      << "ellipsis";
    QTest::newRow("1") << "1"
                       << "ellipsis";
    QTest::newRow("4") << "4"
                       << "ellipsis";
    QTest::newRow("8") << "8"
                       << "ellipsis";
    QTest::newRow("16") << "16"
                        << "ellipsis";
    QTest::newRow("13 switch, step, drop-down") << "13"
                                                << "ellipsis";
    QTest::newRow("32 none") << "32"
                             << "none";
    // "00" equals 0 as a number but gives no row, while "0" gives an ellipsis. The style is
    // therefore matched as text, and converting it to a number first would break this case.
    QTest::newRow("00 none") << "00"
                             << "none";
}

void TestParamModel::rowKind()
{
    QFETCH(QString, editStyle);
    QFETCH(QString, row);
    // The result is empty for a style without a row, so it has to be tested before it is
    // dereferenced.
    const auto kind = ParamModel::rowKind(editStyle);
    const QString got = !kind ? "none" : *kind == ParamRow::Kind::Calendar ? "calendar" : "ellipsis";
    QCOMPARE(got, row);
}

// Covers one complete load: the request as the server saw it, then the model state built from the
// reply. The four parameters have styles 2, 32, 0 and 13, so the reply includes one that must not
// get a row.
void TestParamModel::dialogRequestAndRows()
{
    ParamsFixture f;
    f.remote.queue("/mobile~programs/GetParamDialog",
                   dialogReply({param("3", "2", "01.02.2024"), param("7", "32", "скрытый"), param("12", "0", "5"),
                                param("4", "13", "1")},
                               "Отчёт за период"));
    QSignalSpy changed(&f.params(), &ParamModel::changed);
    // waitFor runs the event loop until the coroutine has finished, so the checks below see the
    // final state. The section ID passed first must not reach the server, which the missing
    // SectionID header confirms further down.
    QCoro::waitFor(f.params().getParamDialogs("S-ignored", "p/1", "R1", f.root));

    const QList<RecordedRequest> sent = f.to("/mobile~programs/GetParamDialog");
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent[0].query.isEmpty());
    // The header list is compared whole, so a header that is added fails the test just as a lost
    // one does.
    QCOMPARE(paramHeaders(sent[0]),
             byteList({"licguid", "content-type", "groupid", "path", "needrefresh", "veskwebsrv"}));
    QCOMPARE(sent[0].header("LicGUID"), kParamGuid);
    QCOMPARE(sent[0].header("GroupID"), QByteArray("0"));
    QCOMPARE(sent[0].header("Path"), QByteArray("p/1"));
    QCOMPARE(sent[0].header("NeedRefresh"), QByteArray("1"));
    QVERIFY(!sent[0].hasHeader("SectionID"));

    ParamModel &m = f.params();
    QCOMPARE(m.caption, QString("Отчёт за период"));
    QCOMPARE(m.path, QString("p/1"));
    QCOMPARE(m.requestID, QString("R1"));
    QCOMPARE(m.element.data(), f.root);
    QVERIFY(!m.dialogLoading);
    // ID 3 has style 2 and becomes a calendar, ID 7 has style 32 and is skipped, and IDs 12 and 4
    // become ellipsis rows in the order of the reply. The model adds the frame itself: a spacer of
    // 10 above, then a spacer of 10, the buttons and a spacer of 20 below.
    QCOMPARE(kindsOf(m.rows), QString("gap10 calendar:3 ellipsis:12 ellipsis:4 gap10 buttons gap20"));
    // Every parameter's value is kept, the one without a row too.
    QCOMPARE(m.valueOf("3"), QString("01.02.2024"));
    QCOMPARE(m.valueOf("7"), QString("скрытый"));
    QCOMPARE(m.valueOf("12"), QString("5"));
    QVERIFY(changed.size() >= 1);
}

// An empty parameter list is a valid dialog. The frame rows remain, which leaves two spacers of 10
// side by side, and the buttons are still there so that the user can answer.
void TestParamModel::dialogWithoutParameters()
{
    ParamsFixture f;
    f.remote.queue("/mobile~programs/GetParamDialog", dialogReply({}, QString()));
    QCoro::waitFor(f.params().getParamDialogs("S1", "p/1", "R1", f.root));
    QCOMPARE(kindsOf(f.params().rows), QString("gap10 gap10 buttons gap20"));
    QCOMPARE(f.params().caption, QString());
}

// Second replies that must not replace a dialog already loaded: fields of the wrong type, a
// missing field, a body that is not JSON, and a dropped connection.
void TestParamModel::failedReloadKeepsRows_data()
{
    QTest::addColumn<FakeReply>("reply");
    // The first parameter here is well formed. One bad entry is enough to reject the reply as a
    // whole, so its good rows are not taken over either.
    QTest::newRow("ID not a whole number") << FakeReply::json(dialogReply({param("1", "0"), param("x", "2")}));
    QTest::newRow("EditStyle not a whole number") << FakeReply::json(dialogReply({param("1", "abc")}));
    QTest::newRow("no NextID") << FakeReply::json(R"({"Path":"p","Version":"1","Items":[]})");
    QTest::newRow("Items not a list") << FakeReply::json(R"({"Path":"p","NextID":"1","Version":"1","Items":{}})");
    QTest::newRow("ID as a number") << FakeReply::json(R"({"Path":"p","NextID":"1","Version":"1","Items":[{"ID":5}]})");
    QTest::newRow("not JSON") << FakeReply::json("<html>", 500);
    FakeReply dropped;
    dropped.drop = true;
    QTest::newRow("no reply") << dropped;
}

// Loads a good dialog and then repeats the call with the same path, request and element, which the
// model treats as a reload. A failed reload leaves rows, caption and values in place, unlike a
// load of another dialog, which clears them at once (see secondDialogNeverShowsFirstRows).
void TestParamModel::failedReloadKeepsRows()
{
    QFETCH(FakeReply, reply);
    ParamsFixture f;
    f.remote.queue("/mobile~programs/GetParamDialog", dialogReply({param("1", "2", "01.01.2024")}, "Первый"));
    f.remote.queue("/mobile~programs/GetParamDialog", reply);
    ParamModel &m = f.params();
    QCoro::waitFor(m.getParamDialogs("S1", "p/1", "R1", f.root));
    // Comparing the version afterwards shows that the rows were not even rebuilt with equal
    // content.
    const int version = m.rowsVersion;
    // The same page and request: a reload.
    QCoro::waitFor(m.getParamDialogs("S1", "p/1", "R1", f.root));
    // Qt sends a GET again once when the connection drops.
    QVERIFY(f.to("/mobile~programs/GetParamDialog").size() >= 2);
    QCOMPARE(kindsOf(m.rows), QString("gap10 calendar:1 gap10 buttons gap20"));
    QCOMPARE(m.caption, QString("Первый"));
    QCOMPARE(m.rowsVersion, version);
    QCOMPARE(m.valueOf("1"), QString("01.01.2024"));
    QVERIFY(!m.dialogLoading);
}

// Values may come as an object instead of a list. The keys a, b and c are dropped and only the
// entries count: plain text and an object without an id both get the id "0", while an object with
// an id keeps it, so c becomes "7" with its text.
void TestParamModel::dialogValuesObject()
{
    const auto doc = JsonDocument::parse(
        R"({"ID":"1","Values":{"a":"первый","b":{"text":"второй"},"c":{"id":"7","text":"третий"}}})");
    const DialogItems item = DialogItems::fromJson(doc->root());
    QVERIFY(doc->ok());
    QCOMPARE(item.values.size(), 3);
    QCOMPARE(item.values[0], (DialogValues{"0", "первый"}));
    QCOMPARE(item.values[1], (DialogValues{"0", "второй"}));
    QCOMPARE(item.values[2], (DialogValues{"7", "третий"}));
    // These fields are absent from the JSON above, and a missing one reads as "0", not as empty
    // text.
    QCOMPARE(item.level, QString("0"));
    QCOMPARE(item.editStyle, QString("0"));
    QCOMPARE(item.options, QString("0"));
    // The value list is read from the server but not written back when the item is serialised.
    QVERIFY(!item.toJson().contains("Values"));
}

// Shows which arguments decide the headers. An empty objRef or listIndex leaves its header out,
// while empty textChanged and checkState still go out as empty headers. An objRef of "0" is not
// empty and is sent.
void TestParamModel::propertyHeaders_data()
{
    QTest::addColumn<QStringList>("call"); // ID, objRef, value, listIndex, textChanged, checkState
    QTest::addColumn<QList<QByteArray>>("headers");
    QTest::addColumn<QStringList>("values"); // ObjRef, CheckState, TextChanged, ListIndex ("-" absent)
    // The full header set; the shorter lists are made by removing names from it, so the order used
    // in the comparison stays the same.
    const QList<QByteArray> all = byteList({"licguid", "content-type", "path", "id", "groupid", "objref", "checkstate",
                                            "textchanged", "listindex", "zht", "veskwebsrv"});
    QList<QByteArray> noIndex = all;
    noIndex.removeOne("listindex");
    QList<QByteArray> noRefNoIndex = noIndex;
    noRefNoIndex.removeOne("objref");
    QTest::newRow("date picked") << QStringList{"3", "45292", "01.01.2024", "", "0", "0"} << noIndex
                                 << QStringList{"45292", "0", "0", "-"};
    QTest::newRow("list entry picked") << QStringList{"4", "17", "Москва", "2", "0", "0"} << all
                                       << QStringList{"17", "0", "0", "2"};
    QTest::newRow("step") << QStringList{"5", "0", "6", "", "1", "0"} << noIndex << QStringList{"0", "0", "1", "-"};
    QTest::newRow("switch on") << QStringList{"6", "0", "", "", "0", "1"} << noIndex << QStringList{"0", "1", "0", "-"};
    QTest::newRow("empty objRef and flags are still sent")
        << QStringList{"6", "", "x", "", "", ""} << noRefNoIndex << QStringList{"-", "", "", "-"};
}

// Calls setParamProperty without loading a dialog first: the path is set directly on the model,
// and the Path header must carry it.
void TestParamModel::propertyHeaders()
{
    QFETCH(QStringList, call);
    QFETCH(QList<QByteArray>, headers);
    QFETCH(QStringList, values);
    ParamsFixture f;
    ParamModel &m = f.params();
    m.path = "p/9";
    // A leftover from an earlier value list. setParamProperty has to clear it, so that the choices
    // of one parameter are not offered for another.
    m.values = {Item{"1", "старое"}};
    QCoro::waitFor(m.setParamProperty(call[0], call[1], call[2], call[3], call[4], call[5]));
    QVERIFY(m.values.isEmpty());
    const QList<RecordedRequest> sent = f.to("/mobile~programs/setParamProperty");
    QCOMPARE(sent.size(), 1);
    const RecordedRequest &r = sent[0];
    QCOMPARE(r.method, QByteArray("GET"));
    QCOMPARE(paramHeaders(r), headers);
    QCOMPARE(r.header("Path"), QByteArray("p/9"));
    QCOMPARE(r.header("ID"), call[0].toUtf8());
    QCOMPARE(r.header("GroupID"), QByteArray("0"));
    QCOMPARE(r.header("ZHT"), QByteArray("1"));
    // The order must match the "values" column, because both are read with the same index. "-"
    // demands that the header is absent, which leaves the empty string free to mean a header sent
    // without content.
    const QByteArray names[] = {"ObjRef", "CheckState", "TextChanged", "ListIndex"};
    for (int i = 0; i < 4; ++i) {
        if (values[i] == "-")
            QVERIFY2(!r.hasHeader(names[i]), names[i].constData());
        else
            QCOMPARE(r.header(names[i]), values[i].toUtf8());
    }
    // The value travels in the query string, not in a header, and is percent-encoded there, so it
    // is decoded fully before the comparison.
    QCOMPARE(QUrlQuery(QString::fromUtf8(r.query)).queryItemValue("Value", QUrl::FullyDecoded), call[2]);
}

// The value holds characters that have a meaning inside a URL. Unencoded, "&" would split it into
// Value=a and b=c, and "#" would end the query there. One query item with the whole text shows
// that all of it was escaped.
void TestParamModel::propertyValueReachesServerWhole()
{
    ParamsFixture f;
    const QString value = "a&b=c #d+e f";
    QCoro::waitFor(f.params().setParamProperty("1", "0", value, "", "1", "0"));
    const RecordedRequest r = f.to("/mobile~programs/setParamProperty").value(0);
    const QUrlQuery query(QString::fromUtf8(r.query));
    QCOMPARE(query.queryItems().size(), 1);
    QCOMPARE(query.queryItemValue("Value", QUrl::FullyDecoded), value);
}

// What counts is that NeedRefresh is present and not null; its content is not looked at. Empty
// text, "0" and the number 0 therefore reload just as "1" does, whereas null, a missing key or a
// body that is not JSON does not.
void TestParamModel::needRefresh_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("reload");
    QTest::newRow("\"1\"") << QByteArray(R"({"NeedRefresh":"1"})") << true;
    QTest::newRow("empty text") << QByteArray(R"({"NeedRefresh":""})") << true;
    QTest::newRow("zero") << QByteArray(R"({"NeedRefresh":"0"})") << true;
    QTest::newRow("a number") << QByteArray(R"({"NeedRefresh":0})") << true;
    QTest::newRow("null") << QByteArray(R"({"NeedRefresh":null})") << false;
    QTest::newRow("missing") << QByteArray(R"({"Result":"ok"})") << false;
    QTest::newRow("not JSON") << QByteArray("ok") << false;
}

// The second dialog reply is queued in both cases but is requested only if the model reloads, so
// the caption tells which of the two replies is on show.
void TestParamModel::needRefresh()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, reload);
    ParamsFixture f;
    f.remote.queue("/mobile~programs/GetParamDialog", dialogReply({param("1", "4", "1")}, "Первый"));
    f.remote.queue("/mobile~programs/GetParamDialog", dialogReply({param("1", "4", "1"), param("2", "0")}, "Второй"));
    f.remote.queue("/mobile~programs/setParamProperty", reply);
    ParamModel &m = f.params();
    QCoro::waitFor(m.getParamDialogs("S1", "p/5", "R5", f.root));
    // Set to "0" while the server's value for this parameter is "1" in both replies, so a reload
    // that took the switch from the reply would be noticed.
    m.setSwitch("1", "0");
    QCoro::waitFor(m.setParamProperty("1", "0", "", "", "0", "0"));
    if (reload) {
        // The property call does not stand for the end of the reload. The test waits for the
        // second request to arrive and then for the caption, since the request reaches the server
        // before its reply reaches the model.
        QVERIFY(f.remote.waitFor("/mobile~programs/GetParamDialog", 2));
        QTRY_COMPARE(m.caption, QString("Второй"));
        const RecordedRequest again = f.to("/mobile~programs/GetParamDialog").at(1);
        QCOMPARE(again.header("Path"), QByteArray("p/5"));
        QCOMPARE(kindsOf(m.rows), QString("gap10 ellipsis:1 ellipsis:2 gap10 buttons gap20"));
        // A reload of the same dialog keeps what the user switched.
        QCOMPARE(m.switchOf("1"), QString("0"));
        QCOMPARE(m.requestID, QString("R5"));
    } else {
        // That nothing was sent can only be judged after pending work has had time to run; without
        // this wait a late reload would be missed.
        f.settle();
        QCOMPARE(f.to("/mobile~programs/GetParamDialog").size(), 1);
        QCOMPARE(m.caption, QString("Первый"));
    }
}

// A list entry may be plain text or an object. "Москва" has no id and gets "0", while the object
// keeps its "17".
void TestParamModel::valueList()
{
    ParamsFixture f;
    ParamModel &m = f.params();
    m.path = "p/2";
    f.remote.queue("/mobile~programs/GetParamValues", R"({"Items":["Москва",{"id":"17","text":"Тверь"}]})");
    // A bare number is not a readable entry. Being the second reply, it also shows that the
    // entries of the first are cleared and not left standing.
    f.remote.queue("/mobile~programs/GetParamValues", R"({"Items":[5]})");
    QSignalSpy changed(&m, &ParamModel::changed);
    QCoro::waitFor(m.getParamValues("8"));
    const RecordedRequest r = f.to("/mobile~programs/GetParamValues").value(0);
    QVERIFY(r.query.isEmpty());
    QCOMPARE(paramHeaders(r), byteList({"licguid", "content-type", "path", "id", "veskwebsrv"}));
    QCOMPARE(r.header("Path"), QByteArray("p/2"));
    QCOMPARE(r.header("ID"), QByteArray("8"));
    QCOMPARE(m.values, (QList<Item>{Item{"0", "Москва"}, Item{"17", "Тверь"}}));
    QCOMPARE(changed.size(), 1);
    // A reply that does not read leaves the list empty.
    QCoro::waitFor(m.getParamValues("8"));
    QVERIFY(m.values.isEmpty());
}

// Path, request and element all differ between the two calls, so the second is a new dialog and
// not a reload. The rows, caption and switch states of the first must go before the new reply is
// there.
void TestParamModel::secondDialogNeverShowsFirstRows()
{
    ParamsFixture f;
    ParamModel &m = f.params();
    f.remote.queue("/mobile~programs/GetParamDialog", dialogReply({param("1", "4", "1"), param("2", "0")}, "Первый"));
    QWidget first;
    QCoro::waitFor(m.getParamDialogs("S1", "p/1", "R1", &first));
    m.setSwitch("1", "0");
    QVERIFY(!m.rows.isEmpty());

    FakeReply slow = FakeReply::json(dialogReply({param("1", "4", "1")}, "Второй"));
    slow.delayMs = 300;
    f.remote.queue("/mobile~programs/GetParamDialog", slow);
    QWidget second;
    // The task is kept and not awaited. The coroutine runs up to its first suspension, so the
    // checks below see what the call sets by itself before any reply is read.
    auto load = m.getParamDialogs("S1", "p/2", "R2", &second);
    // At once: nothing of the first dialog, a spinner, no switch state carried over.
    QVERIFY(m.rows.isEmpty());
    QVERIFY(m.caption.isEmpty());
    QVERIFY(m.dialogLoading);
    QVERIFY(m.switchOf("1").isEmpty());
    QCoro::waitFor(std::move(load));
    QCOMPARE(m.caption, QString("Второй"));
    QCOMPARE(kindsOf(m.rows), QString("gap10 ellipsis:1 gap10 buttons gap20"));
    QVERIFY(!m.dialogLoading);
}

// Two loads overlap and the older one is answered last. Its reply would give "calendar:1", so the
// final "ellipsis:2" shows that it was discarded.
void TestParamModel::lateReplyOfOlderLoadIsDropped()
{
    ParamsFixture f;
    ParamModel &m = f.params();
    FakeReply slow = FakeReply::json(dialogReply({param("1", "2")}, "Старый"));
    slow.delayMs = 400;
    f.remote.queue("/mobile~programs/GetParamDialog", slow);
    f.remote.queue("/mobile~programs/GetParamDialog", dialogReply({param("2", "0")}, "Новый"));
    QWidget first, second;
    auto older = m.getParamDialogs("S1", "p/1", "R1", &first);
    // The older request must reach the server before the second load starts, or the newer one
    // could be handed the slow reply and the test would check the wrong order.
    QVERIFY(f.remote.waitFor("/mobile~programs/GetParamDialog"));
    QCoro::waitFor(m.getParamDialogs("S1", "p/2", "R2", &second));
    QCOMPARE(m.caption, QString("Новый"));
    // Waiting for the older load to finish makes sure its late reply has been dealt with; the same
    // checks made earlier would prove nothing.
    QCoro::waitFor(std::move(older));
    QCOMPARE(m.caption, QString("Новый"));
    QCOMPARE(kindsOf(m.rows), QString("gap10 ellipsis:2 gap10 buttons gap20"));
}

// The ways to leave the page and the answer each one sends. Only the choose button gives "1";
// cancel, the back arrow and Escape give an empty result. An empty answer column means that no
// answer may be sent at all.
void TestParamModel::pageAnswers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("Выбрать") << "Выбрать" << QByteArray(R"({"Result":"1"})");
    QTest::newRow("Отмена") << "Отмена" << QByteArray(R"({"Result":""})");
    QTest::newRow("back arrow") << "back" << QByteArray(R"({"Result":""})");
    QTest::newRow("Escape") << "escape" << QByteArray(R"({"Result":""})");
    // The page goes with the session: its server program hears nothing more.
    QTest::newRow("Выйти") << "logout" << QByteArray();
}

// Opens the page through the server command, leaves it in the way the table row names, and checks
// three things in turn: the page is off the navigation stack, the right answer went out, and the
// page object was destroyed.
void TestParamModel::pageAnswers()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, answer);
    ParamsFixture f;
    f.remote.queue("/mobile~programs/GetParamDialog", dialogReply({param("1", "0", "5")}));
    f.run(executeParamDialog("R7", "p/7"));
    auto *page = qobject_cast<ParamDialog *>(f.nav.topPage());
    QVERIFY(page);
    QCOMPARE(page->sectionID(), QString("S1"));
    QCOMPARE(page->path(), QString("p/7"));
    QVERIFY(f.remote.waitFor("/mobile~programs/GetParamDialog"));
    // The buttons are part of the rows, so they come only after the dialog reply. A width above 0
    // means the button has been laid out; a click sent before that might not land on it.
    QTRY_VERIFY(page->chooseButton() && page->chooseButton()->width() > 0);
    QVERIFY(f.answers().isEmpty());

    // The page is destroyed some time after it leaves the stack. The guarded pointer turns null
    // when that happens, which a raw pointer could not show.
    QPointer<ParamDialog> guard(page);
    if (how == "back") {
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
    } else if (how == "escape") {
        page->setFocus();
        QTest::keyClick(page, Qt::Key_Escape);
    } else if (how == "logout") {
        f.app.authorization().logout();
    } else {
        // The button is looked up once and pressed twice through the same pointer, so the page has
        // to outlive the first click. Deleting it directly in the click handler would break the
        // second press.
        QPushButton *b = how == "Выбрать" ? page->chooseButton() : page->cancelButton();
        QTest::mouseClick(b, Qt::LeftButton);
        QTest::mouseClick(b, Qt::LeftButton); // a second press answers nothing more
    }
    // The page leaves first; the answer follows.
    QVERIFY(!f.nav.pages().contains(page));
    if (answer.isEmpty()) {
        f.settle();
        QVERIFY(f.answers().isEmpty());
        QTRY_VERIFY(!guard);
        return;
    }
    QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
    // Gives a second answer time to arrive, so that the comparison with a list of exactly one
    // entry also covers the double press.
    f.settle();
    QCOMPARE(f.answers(), QList<QByteArray>{answer});
    const RecordedRequest r = f.to("/mobile~project/ResumeRequest").value(0);
    QCOMPARE(r.header("RequestID"), QByteArray("R7"));
    QCOMPARE(r.header("ZHT"), QByteArray("1"));
    QTRY_VERIFY(!guard);
}

// The reply to ResumeRequest can itself carry the next command. Here the answer of the dialog page
// brings a tree dialog, whose own answer must go out under the new request T2 and not under R7.
void TestParamModel::choiceLeadsToATree()
{
    ParamsFixture f;
    f.remote.queue("/mobile~programs/GetParamDialog", dialogReply({param("1", "2", "01.12.2026")}));
    f.remote.queue("/mobile~project/ResumeRequest",
                   commandReply("ShowDataSet",
                                {{"DlgType", "2"}, {"Path", "t/1"}, {"RequestID", "T2"}, {"Title", "Кому"}}));
    f.remote.queue("/mobile~programs/GetGroupTree",
                   QByteArray(R"({"Tree":{"items":[{"ID":"8","Text":"Склад","leaf":"1"}]}})"));
    f.run(executeParamDialog("R7"));
    auto *page = qobject_cast<ParamDialog *>(f.nav.topPage());
    QVERIFY(page);
    QTRY_VERIFY(page->chooseButton() && page->chooseButton()->width() > 0);
    QTest::mouseClick(page->chooseButton(), Qt::LeftButton);
    // The server's next command opens over the page below, the dialog page being gone.
    QTRY_VERIFY(f.nav.topOverlay() && f.nav.topOverlay()->objectName() == "treeDialog");
    QCOMPARE(f.nav.topPage(), f.root);
    // The overlay must belong to the page that remains. Had it been attached to the dialog page,
    // its owner would be an object about to be destroyed.
    QCOMPARE(f.nav.topOverlay()->owner(), f.root);
    f.nav.topOverlay()->done();
    QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest", 2));
    f.settle();
    // Both answers in the order sent: the choice in the parameter dialog, then the empty result of
    // the tree closed without a pick.
    QCOMPARE(f.answers(), (QList<QByteArray>{R"({"Result":"1"})", R"({"Result":""})"}));
    QCOMPARE(f.to("/mobile~project/ResumeRequest")[1].header("RequestID"), QByteArray("T2"));
}

// Creates the application object that the widgets in these tests need. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestParamModel)
#include "tst_param_model.moc"
