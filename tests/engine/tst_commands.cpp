// Server replies that carry a command, and what the client answers, with the
// real dialogs and pages on screen.

// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <algorithm>

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>

#include "screens_fixture.h"
#include "models/authorization_model.h"
#include "section/form_section.h"
#include "section/modal_dialog.h"
#include "section/param_dialog.h"
#include "ui/app_bar_button.h"
#include "models/param_model.h"
#include "ui/alert_dialog.h"
#include "statement_widget/modal_progress.h"

namespace {

// Appears both in the LicGUID header check and inside the expected SetActiveSection address, so
// the two can't drift apart.
const QByteArray kGuid = kScreensGuid;

// Adds two readings of the client's log to the shared fixture. The log mixes request addresses
// with plain messages such as "unknown command", and the two methods below serve one kind each.
struct CommandFixture : ScreensFixture {
    // The addresses the client logged before sending, without the server's own part.
    QStringList sentAddresses() const
    {
        // A logged address is the base URL followed by path and query, so cutting base.size()
        // characters leaves "/mobile~project/ResumeRequest?" with its question mark, which the
        // server side does not report.
        const QString base = remote.server.baseUrl();
        QStringList out;
        for (const QString &l : logged) {
            // Lines that do not begin with the base URL are messages, not requests. Skipping them
            // lets the result be counted against the requests the server received.
            if (l.startsWith(base))
                out << l.mid(base.size());
        }
        return out;
    }
    // A substring match, so a row may name just the telling part of a message.
    bool loggedContaining(const QString &text) const
    {
        for (const QString &l : logged) {
            if (l.contains(text))
                return true;
        }
        return false;
    }
};

// Builds a command reply as compact JSON. The optional top object holds fields that sit beside
// Params and not in it, such as RCDATA in the ClientSignStream row.
QByteArray command(const QString &token, const QJsonObject &params, const QJsonObject &top = {})
{
    // The copy comes first, so Token and Params replace fields of the same name in top.
    QJsonObject o = top;
    o["Token"] = token;
    o["Params"] = params;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The height is a string so that rows can send values that are not usable numbers, such as "abc"
// or "1e400". The default of 300 gives a form that opens.
QByteArray modalCommand(const QString &requestID, const QString &height = "300")
{
    return modalDialogReply(requestID, modalFormObject({}, height));
}


} // namespace

// Each test function builds its own CommandFixture, so no queue, log or page carries over from one
// test or data row to the next. Qt Test pairs a function with its table through the _data suffix.
class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }

    void answerToCommand_data();
    void answerToCommand();
    void messageBoxFromServerAnsweredByClick();
    void modalFormClosedByResultButton();
    void failedNestedOpenAndOverlayOnTop();
    void progressChainToItsEnd();
    void progressChainFailingHalfWay_data();
    void progressChainFailingHalfWay();
    void progressClosedUnderAnotherOverlay();
};

// press: "" nothing to press; "outside" a tap beside the top overlay; "param:back" the parameter page's back arrow; "modal:<text>"
// the modal page's result button; any other text the top overlay's button.
// sent: one "METHOD path+query body" per request after the command, in order;
// the path is as the client logged it, so "ResumeRequest?" and "ResumeRequest" differ.
void TestCommands::answerToCommand_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("certificateMode");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QByteArray>("closeQueryReply");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("log");

    // The text after the method is address, space, body. The space stays even when there is no
    // body, because the test joins the received requests in the same way; a row without it would
    // not match.
    const QString answer = "POST /mobile~project/ResumeRequest? ";
    const QString progress = "POST /mobile~project/ResumeRequest ";
    // The body sent when there is no result to report: a box closed beside its buttons, a feature
    // that is not available, or a plain step of a progress chain.
    const QString empty = R"({"Result":""})";
    const QJsonObject rid{{"RequestID", "Q1"}};
    // Takes the object by value and adds the RequestID. Every ResumeRequest in this table is
    // checked for "Q1" in its header, so a command that expects an answer needs this ID.
    auto with = [&](QJsonObject o) {
        o["RequestID"] = "Q1";
        return o;
    };
    // The tail of a log message: "PDF viewer" + cancelled gives "PDF viewer: not available,
    // answered as cancelled". Rows without it expect a shorter message.
    const QString cancelled = ": not available, answered as cancelled";

    // The answer holds the number of the pressed button, not its caption: "Отмена" is sent as 2.
    QTest::newRow("MessageBox: button pressed")
        << command("MessageBox", with({{"Message", "Сохранить?"}, {"Buttons", "3"}, {"DlgType", "2"}})) << false
        << "Отмена" << QByteArray() << QStringList{answer + R"({"Result":"2"})"} << QString();
    // With an empty Buttons there is nothing to press, so a tap beside the box is used to close
    // it. The server still gets an answer, with an empty result.
    QTest::newRow("MessageBox: closed beside, no buttons")
        << command("MessageBox", with({{"Message", "Готово"}, {"Buttons", ""}})) << false << "outside" << QByteArray()
        << QStringList{answer + empty} << QString();
    QTest::newRow("ShellExecute: configuration file")
        << command("ShellExecute", with({{"FileName", "lk.cfg"}})) << false << "" << QByteArray()
        << QStringList{answer + empty} << "configuration file: not available";
    QTest::newRow("ShellExecute: pdf") << command("ShellExecute", with({{"FileName", "act.pdf"}})) << false << ""
                                       << QByteArray() << QStringList{answer + empty} << "PDF viewer" + cancelled;
    // The extension is matched with its letter case: "act.pdf" goes to the PDF viewer, while
    // "act.PDF" is treated as an image.
    QTest::newRow("ShellExecute: upper-case PDF is an image")
        << command("ShellExecute", with({{"FileName", "act.PDF"}})) << false << "" << QByteArray()
        << QStringList{answer + empty} << "image viewer" + cancelled;
    // The one ShellExecute row with no request at all: a link is logged, but the server is not
    // answered.
    QTest::newRow("ShellExecute: link answers nothing")
        << command("ShellExecute", with({{"FileName", "https://lk.example/doc"}})) << false << "" << QByteArray()
        << QStringList{} << "link: not available";
    QTest::newRow("ScanBarCode") << command("ScanBarCode", rid) << false << "" << QByteArray()
                                 << QStringList{answer + empty} << "ScanBarCode" + cancelled;
    QTest::newRow("InitScanNFC") << command("InitScanNFC", rid) << false << "" << QByteArray()
                                 << QStringList{answer + empty} << "NFC: not available";
    // An empty log column means the log is not checked; it does not claim that nothing was logged.
    QTest::newRow("StopScanNFC") << command("StopScanNFC", rid) << false << "" << QByteArray()
                                 << QStringList{answer + empty} << QString();
    QTest::newRow("WriteNFC") << command("WriteNFC", with({{"Text", "04A1"}})) << false << "" << QByteArray()
                              << QStringList{answer + empty} << "NFC: not available";
    // The page first fetches its content, and the command is answered once the page is closed.
    // Neither a result nor a button is involved, so the answer is the empty one.
    QTest::newRow("ExecuteParamDialog: page closed by its back arrow")
        << command("ExecuteParamDialog", with({{"Path", "p/1"}})) << false << "param:back" << QByteArray()
        << QStringList{"GET /mobile~programs/GetParamDialog? ", answer + empty} << QString();
    // Two round trips: the button sends CloseQuery, and the Result in that reply is what goes back
    // as the answer to the command. Note that CloseQuery is logged without a question mark.
    QTest::newRow("ExecuteModalDialog: result button")
        << modalCommand("Q1") << false << "modal:Выбрать" << QByteArray(R"({"Result":"1"})")
        << QStringList{"GET /mobile~forms/CloseQuery ", answer + R"({"Result":"1"})"} << QString();
    // A form that can't be laid out is refused without CloseQuery: the command is answered at once
    // with result 2, and the checks at the end of the test require that no page stays open.
    QTest::newRow("ExecuteModalDialog: height not a number") << modalCommand("Q1", "abc") << false << "" << QByteArray()
                                                             << QStringList{answer + R"({"Result":"2"})"} << QString();
    // Not finite: refused like a text, so the page never converts it.
    for (const char *height : {"NaN", "Infinity", "-Infinity", "1e400"}) {
        // newRow copies its tag, so the temporary string may go at the end of the statement.
        // "1e400" belongs with the infinities because it is beyond the range of a double, about
        // 1.8e308.
        QTest::newRow(qPrintable(QStringLiteral("ExecuteModalDialog: height %1").arg(QLatin1StringView(height))))
            << modalCommand("Q1", height) << false << "" << QByteArray() << QStringList{answer + R"({"Result":"2"})"}
            << QString();
    }
    // Progress commands are answered at the address without the question mark, hence progress and
    // not answer. Nothing is queued as the next step, so the chain ends after this one answer.
    QTest::newRow("ShowProgressDialog") << command("ShowProgressDialog", with({{"Title", "Выгрузка"}})) << false << ""
                                        << QByteArray() << QStringList{progress + empty} << QString();
    // No press is needed: the client reads the fields, the layout and a single record, then
    // answers with an empty result by itself.
    QTest::newRow("ShowDataSet: table")
        << command("ShowDataSet", with({{"DlgType", "1"}, {"Path", "t/1"}})) << false << "" << QByteArray()
        << QStringList{R"(POST /mobile~programs/HandleTable? {"command":"getFields"})",
                       "GET /mobile~programs/GetTableLayout? ",
                       R"(POST /mobile~programs/HandleTable? {"command":"getRecords","first":0,"count":1})",
                       answer + empty}
        << QString();
    // The same command with DlgType 2 loads a tree instead of a table, and its answer waits until
    // the overlay is closed.
    QTest::newRow("ShowDataSet: tree closed beside")
        << command("ShowDataSet", with({{"DlgType", "2"}, {"Path", "t/1"}})) << false << "outside" << QByteArray()
        << QStringList{"GET /mobile~programs/GetGroupTree? ", answer + empty} << QString();
    // Any request here would fail the row: neither the data set nor an answer may be asked for or
    // sent when DlgType is 3.
    QTest::newRow("ShowDataSet: other kind answers nothing")
        << command("ShowDataSet", with({{"DlgType", "3"}})) << false << "" << QByteArray() << QStringList{}
        << QString();
    // DlgType 1 again, but certificate mode takes precedence: none of the table requests goes out,
    // just the cancelled answer.
    QTest::newRow("ShowDataSet: certificates")
        << command("ShowDataSet", with({{"DlgType", "1"}, {"Path", "c/1"}})) << true << "" << QByteArray()
        << QStringList{answer + empty} << "certificate choice" + cancelled;
    QTest::newRow("GetCertificateList") << command("GetCertificateList", rid) << false << "" << QByteArray()
                                        << QStringList{answer + empty} << "GetCertificateList" + cancelled;
    QTest::newRow("ClientSignStream") << command("ClientSignStream", with({{"Serial", "AB01"}}),
                                                 {{"RCDATA", "ZGF0YQ=="}})
                                      << false << "" << QByteArray() << QStringList{answer + empty}
                                      << "ClientSignStream" + cancelled;
    // The one row whose refusal is sent as an Error and not as a Result, so a shared cancelled
    // answer would break it.
    QTest::newRow("SelectFile") << command("SelectFile", rid) << false << "" << QByteArray()
                                << QStringList{answer + R"({"Error":"1"})"} << "SelectFile" + cancelled;
    // The chain's end reloads the section once the command asked for it.
    QTest::newRow("ClearFormOnSection")
        << command("ClearFormOnSection", rid) << false << "" << QByteArray()
        << QStringList{progress + empty, "GET /mobile~project/SetActiveSection?LicGUID=" + kGuid + "&SectionID=S1 ",
                       "GET /mobile~tools/GetSectionTools ", "GET /mobile~forms/GetSectionForm? "}
        << QString();
    QTest::newRow("SetProgressSection") << command("SetProgressSection", with({{"Index", "2"}})) << false << ""
                                        << QByteArray() << QStringList{progress + empty} << QString();
    // A bad index must not stall the server: the step is still answered exactly once, with the
    // same body as for a valid index.
    QTest::newRow("SetProgressSection: index not a number")
        << command("SetProgressSection", with({{"Index", "второй"}})) << false << "" << QByteArray()
        << QStringList{progress + empty} << QString();
    // These steps arrive with no progress dialog open. Each must still be answered once and must
    // leave no overlay behind.
    for (const char *token : {"StepProgress", "SetProgressLabel", "HideProgressDialog", "ClearOutPut", "OutPutText",
                              "ChangeStatusProgress"}) {
        QTest::newRow(token) << command(token, with({{"Text", "Этап"}})) << false << "" << QByteArray()
                             << QStringList{progress + empty} << QString();
    }
    // Tokens are matched with their letter case, so "messagebox" opens no box and is answered like
    // any unknown command.
    QTest::newRow("token in other letter case") << command("messagebox", with({{"Message", "?"}})) << false << ""
                                                << QByteArray() << QStringList{answer + empty} << "unknown command";
    QTest::newRow("unknown token") << command("OpenCamera", rid) << false << "" << QByteArray()
                                   << QStringList{answer + empty} << "unknown command";
}

// Plays one row: prepares the fixture, hands over the command, does the press, then compares
// everything the server received, the headers, the log and what is left on screen.
void TestCommands::answerToCommand()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, certificateMode);
    QFETCH(QString, press);
    QFETCH(QByteArray, closeQueryReply);
    QFETCH(QStringList, sent);
    QFETCH(QString, log);

    CommandFixture f;
    // Must be set before run(), because the mode decides how the command is handled.
    f.form().certificates().certificateMode = certificateMode;
    if (!closeQueryReply.isEmpty())
        f.remote.queue("/mobile~forms/CloseQuery", closeQueryReply);
    f.run(reply);
    QCOMPARE(f.form().session().lastReply().isEmpty(), false);

    // The point (2, 2) lies in the overlay's own corner, away from the box shown in it, so the
    // click counts as a tap beside the box.
    if (press == "outside") {
        Overlay *o = f.nav.topOverlay();
        QVERIFY(o);
        QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(2, 2));
    } else if (press == "param:back") {
        // The arrow is pressed after the page has sent its request; otherwise the expected
        // GetParamDialog could be missing from the comparison.
        QVERIFY(f.remote.waitFor("/mobile~programs/GetParamDialog"));
        auto *page = qobject_cast<ParamDialog *>(f.nav.topPage());
        QVERIFY(page);
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
    } else if (press.startsWith("modal:")) {
        auto *page = qobject_cast<ModalDialog *>(f.nav.topPage());
        QVERIFY(page);
        QPushButton *button = nullptr;
        for (QPushButton *b : page->resultButtons()) {
            // mid(6) drops the prefix "modal:", so "modal:Выбрать" looks for a button with the
            // text "Выбрать".
            if (b->text() == press.mid(6))
                button = b;
        }
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (!press.isEmpty()) {
        auto *box = qobject_cast<AlertDialog *>(f.nav.topOverlay());
        QVERIFY(box);
        QVERIFY(f.remote.server.requests().isEmpty()); // the box waits for the user
        QVERIFY(box->button(press));
        QTest::mouseClick(box->button(press), Qt::LeftButton);
    }
    // The wait ends once the expected number of requests is in. Settling afterwards gives a
    // surplus request time to arrive, and it would then show up in the comparison below.
    QVERIFY(f.remote.server.waitForRequests(sent.size()));
    f.settle();

    const QList<RecordedRequest> &all = f.remote.server.requests();
    const QStringList addresses = f.sentAddresses();
    // One logged address per received request. The question mark is restored from the log, so a
    // request missing there would make the comparison misleading.
    QCOMPARE(addresses.size(), all.size());
    QStringList got;
    for (int i = 0; i < all.size(); ++i) {
        // The client's log keeps the question mark of an empty query; the server cannot tell.
        const QString target = QString::fromUtf8(all[i].target());
        // Looks through all addresses and not at the same index, since arrival order may differ
        // from log order. The target "/mobile~project/ResumeRequest" matches a logged address that
        // ends in "/mobile~project/ResumeRequest?".
        const bool asked = std::any_of(addresses.begin(), addresses.end(),
                                       [&](const QString &a) { return a.endsWith(target + u'?'); });
        // A request with a real query already has its question mark in the target, so the mark is
        // added just for an empty query.
        const QByteArray mark = all[i].query.isEmpty() && asked ? "?" : "";
        got << QString::fromUtf8(all[i].method + ' ' + all[i].target() + mark + ' ' + all[i].body);
    }
    // Requests sent side by side go on connections of their own, so the
    // order in which they arrive is not fixed: compare what arrived.
    QStringList gotSorted = got, sentSorted = sent;
    gotSorted.sort();
    sentSorted.sort();
    // Sorting keeps duplicates, so an answer sent twice still fails. The message prints the
    // requests in the order they arrived.
    QVERIFY2(gotSorted == sentSorted, qPrintable(got.join(u" | ")));

    for (const RecordedRequest &r : all) {
        // This request carries the GUID in its query, so the header checks below are not applied
        // to it.
        if (r.path == "/mobile~project/SetActiveSection")
            continue;
        QCOMPARE(r.header("LicGUID"), kGuid);
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(r.header("VeskWebSrv"), QByteArray("srv7"));
        if (r.path == "/mobile~project/ResumeRequest") {
            // The whole list is compared, so an added, missing or reordered header fails, not just
            // a wrong value.
            QCOMPARE(ownHeaders(r), (QList<QByteArray>{"licguid", "content-type", "requestid", "zht", "veskwebsrv"}));
            QCOMPARE(r.header("RequestID"), QByteArray("Q1"));
            QCOMPARE(r.header("ZHT"), QByteArray("1"));
            // The server sees no query even where the client logged a question mark, which is why
            // the two spellings can be told apart through the log alone.
            QVERIFY(r.query.isEmpty());
        } else if (r.path == "/mobile~forms/CloseQuery") {
            QCOMPARE(r.header("Path"), QByteArray("modal/1"));
            QCOMPARE(r.header("Result"), QByteArray("1"));
            QCOMPARE(r.header("ZHT"), QByteArray("1"));
        } else if (!r.path.startsWith("/mobile~programs/")) {
            QCOMPARE(r.header("SectionID"), QByteArray("S1"));
        }
    }
    if (!log.isEmpty())
        QVERIFY2(f.loggedContaining(log), qPrintable(f.logged.join(u'\n')));
    // No answer leaves a dialog or a modal form behind, except the progress dialog
    // that waits for its own end.
    QVERIFY(f.form().modals().modalStack.isEmpty() && f.form().modals().modalParams.isEmpty());
    // Parameter and modal pages must be gone again, whichever way the row closed them.
    QCOMPARE(f.nav.topPage(), f.root);
    if (!reply.contains("ShowProgressDialog"))
        QVERIFY(f.nav.overlays().isEmpty());
    QVERIFY(!f.busy());
}

// Here the command comes as the reply to a program call, not handed in by the test, so the path
// from execABLProg to the answer is covered as a whole.
void TestCommands::messageBoxFromServerAnsweredByClick()
{
    CommandFixture f;
    f.remote.queue("/mobile~programs/execABLProgram", command("MessageBox", {{"Message", "Удалить заявление?"},
                                                                             {"Buttons", "12"},
                                                                             {"DlgType", "3"},
                                                                             {"RequestID", "MB-9"}}));
    QCoro::waitFor(f.form().modals().execABLProg(f.root, "42"));
    AlertDialog *box = nullptr;
    // The box may open after the call has returned, so its appearance is polled. The assignment
    // inside the macro keeps the pointer from the successful try.
    QTRY_VERIFY((box = qobject_cast<AlertDialog *>(f.nav.topOverlay())));
    QCOMPARE(box->titleLabel()->text(), QStringLiteral("Подтверждение"));
    QTest::mouseClick(box->button("Да"), Qt::LeftButton);
    QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
    f.settle();

    const auto answers = f.remote.to("/mobile~project/ResumeRequest");
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers[0].method, QByteArray("POST"));
    // "Да" is sent as 6, and the RequestID is the one from the command, so the server can match
    // the answer to its question.
    QCOMPARE(answers[0].body, QByteArray(R"({"Result":"6"})"));
    QCOMPARE(answers[0].header("RequestID"), QByteArray("MB-9"));
    // Two in total: the program call and one answer.
    QCOMPARE(f.remote.server.requests().size(), 2);
    QVERIFY(f.nav.overlays().isEmpty());
    QCOMPARE(f.form().session().lastReply(), QStringLiteral("{}"));
}

// Opens a modal form above a section page, presses its result button twice, and checks that one
// close goes through and the section below is untouched.
void TestCommands::modalFormClosedByResultButton()
{
    CommandFixture f;
    Sections s;
    // Gives index 0, passed to FormSection below, a section to stand for.
    s.iD = "S1";
    s.name = "Отпуска";
    f.app.authorization().sections = {s};
    QJsonObject sectionForm = modalFormObject({}, "600");
    // The same form description serves for the section once the modal form's Path is taken out.
    sectionForm.remove("Path");
    f.remote.queue(
        "/mobile~forms/GetSectionForm",
        QJsonDocument(QJsonObject{{"Name", "Отпуска"}, {"Form", sectionForm}}).toJson(QJsonDocument::Compact));
    auto *section = new FormSection(&f.app, 0);
    f.nav.push(section);
    QVERIFY(f.remote.waitFor("/mobile~forms/GetSectionForm"));
    f.settle();
    // Keeps the list itself, not a copy of its widgets. The comparison at the end then shows that
    // the section still uses the same list and was not rebuilt by the modal form.
    const WidgetListPtr sectionWidgets = f.form().sections().sectionWidgets;
    QVERIFY(!sectionWidgets->isEmpty());

    f.remote.queue("/mobile~programs/execABLProgram", modalCommand("M1"));
    // The close query's answer comes late, so a second press lands while it runs.
    FakeReply closing = FakeReply::json(R"({"Result":"1"})");
    // 300 ms keeps the first query open long enough for the second click. Without the delay the
    // query could finish first and the second press would test nothing.
    closing.delayMs = 300;
    f.remote.queue("/mobile~forms/CloseQuery", closing);
    QCoro::waitFor(f.form().modals().execABLProg(section, "5"));
    ModalDialog *page = nullptr;
    QTRY_VERIFY((page = qobject_cast<ModalDialog *>(f.nav.topPage())));
    // The page can be on top before its form is built, so the stack is polled as well.
    QTRY_COMPARE(f.form().modals().modalStack.size(), 1);
    QCOMPARE(f.form().modals().modalParams.size(), 1);
    QCOMPARE(f.form().modals().requestID, QStringLiteral("M1"));
    QCOMPARE(f.form().modals().path, QStringLiteral("modal/1"));

    // Drops the requests made while opening, so the count of 2 below covers the presses alone.
    f.remote.server.clearRequests();
    QPushButton *choose = page->resultButtons().value(0);
    QVERIFY(choose && choose->text() == u"Выбрать");
    QTest::mouseClick(choose, Qt::LeftButton);
    QVERIFY(f.remote.waitFor("/mobile~forms/CloseQuery"));
    // Sent as soon as the server has the first query, while its reply is still held back. It must
    // cause no request, just the log line checked at the end.
    QTest::mouseClick(choose, Qt::LeftButton);
    QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
    f.settle();

    const QList<RecordedRequest> &all = f.remote.server.requests();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all[0].method + ' ' + all[0].path, QByteArray("GET /mobile~forms/CloseQuery"));
    QCOMPARE(all[0].header("Path"), QByteArray("modal/1"));
    QCOMPARE(all[0].header("Result"), QByteArray("1"));
    QCOMPARE(all[1].method + ' ' + all[1].path, QByteArray("POST /mobile~project/ResumeRequest"));
    QCOMPARE(all[1].header("RequestID"), QByteArray("M1"));
    QCOMPARE(all[1].body, QByteArray(R"({"Result":"1"})"));

    QTRY_COMPARE(f.nav.topPage(), static_cast<QWidget *>(section));
    // The starting page and the section page; the modal page is gone.
    QCOMPARE(f.nav.pages().size(), 2);
    QVERIFY(f.form().modals().modalStack.isEmpty() && f.form().modals().modalParams.isEmpty());
    QVERIFY(f.form().modals().path.isEmpty());
    QCOMPARE(f.form().sections().sectionWidgets, sectionWidgets);
    QVERIFY(f.loggedContaining("CloseQuery: one is already under way"));
}

// Two cases on one open modal form: a nested form that is refused must not disturb it, and closing
// it must not take along a dialog that belongs to the page below.
void TestCommands::failedNestedOpenAndOverlayOnTop()
{
    CommandFixture f;
    f.remote.queue("/mobile~programs/execABLProgram", modalCommand("M1"));
    QCoro::waitFor(f.form().modals().execABLProg(f.root, "5"));
    ModalDialog *page = nullptr;
    QTRY_VERIFY((page = qobject_cast<ModalDialog *>(f.nav.topPage())));
    f.settle();

    // A second modal form whose height is no number: refused, answered, and the first one's values stay.
    f.remote.server.clearRequests();
    // Handed in directly with the open modal page as context, as if the page itself had received
    // the command.
    QCoro::waitFor(f.form().tokenEvent(f.decoded(modalCommand("M2", "высокая")), page));
    QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
    f.settle();
    QCOMPARE(f.remote.to("/mobile~project/ResumeRequest").at(0).header("RequestID"), QByteArray("M2"));
    QCOMPARE(f.nav.topPage(), static_cast<QWidget *>(page));
    // A refused open must leave these values alone: the later close of the first form is answered
    // with this request ID, and M2 here would send that answer to the wrong request.
    QCOMPARE(f.form().modals().requestID, QStringLiteral("M1"));
    QCOMPARE(f.form().modals().path, QStringLiteral("modal/1"));
    QCOMPARE(f.form().modals().modalParams.size(), 1);

    // A dialog of the page below on top when the server closes the form: the form's page goes, the dialog stays.
    auto *other = new AlertDialog("Другое");
    other->addButton("ОК", {});
    QPointer<AlertDialog> otherGuard(other);
    // Opened for the root page and not for the modal page, which is what entitles it to outlive
    // the modal page.
    f.nav.open(other, f.root);
    f.remote.server.clearRequests();
    f.remote.queue("/mobile~forms/CloseQuery", R"({"Result":"1"})");
    page->resultButtons().value(0)->click();
    QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
    f.settle();
    QCOMPARE(f.remote.to("/mobile~project/ResumeRequest").at(0).header("RequestID"), QByteArray("M1"));
    QTRY_COMPARE(f.nav.topPage(), f.root);
    // The guard turns null if the dialog is deleted, and isFinished() covers a dialog that was
    // closed but still exists; both must be ruled out.
    QVERIFY(otherGuard && !otherGuard->isFinished());
    QCOMPARE(f.nav.topOverlay(), static_cast<Overlay *>(other));
    QVERIFY(f.form().modals().modalParams.isEmpty());
}

namespace {
// One state of the progress dialog as the user sees it, taken from the widgets and not from the
// model.
struct ProgressShot {
    int row;
    int bar;
    bool barShown;
    QString label; // the text the dialog shows: above the bar, or in its place
    // Compares all four fields. It serves both to skip repeated states while recording and to
    // compare the recorded list with the expected one.
    bool operator==(const ProgressShot &) const = default;
};
// QCOMPARE uses this to print a differing value and frees the result with delete[], hence qstrdup.
// The flag prints as 0 or 1. The label is filled in last, so a percent sign followed by a digit in
// it is not taken for a placeholder.
char *toString(const ProgressShot &s)
{
    return qstrdup(
        QStringLiteral("{%1 %2 %3 \"%4\"}").arg(s.row).arg(s.bar).arg(s.barShown).arg(s.label).toUtf8().constData());
}
} // namespace

// Each answer to ResumeRequest fetches the next command, so the queue below plays a whole chain:
// one command from the program call, six from the answers, and a seventh answer, to
// HideProgressDialog, that gets no further command.
void TestCommands::progressChainToItsEnd()
{
    CommandFixture f;
    const QByteArray answers = "/mobile~project/ResumeRequest";
    f.remote.queue("/mobile~programs/execABLProgram",
                   command("ShowProgressDialog",
                           {{"Title", "Выгрузка"}, {"Sections", "Подготовка,Передача,Проверка"}, {"RequestID", "P"}}));
    f.remote.queue(answers, command("SetProgressSection", {{"Index", "1"}, {"RequestID", "P"}}));
    f.remote.queue(answers, command("StepProgress", {{"Index", "1"}, {"Count", "4"}, {"RequestID", "P"}}));
    f.remote.queue(answers, command("SetProgressLabel", {{"Text", "Передано 1 из 4"}, {"RequestID", "P"}}));
    f.remote.queue(answers, command("StepProgress", {{"Index", "3"}, {"Count", "4"}, {"RequestID", "P"}}));
    f.remote.queue(answers, command("SetProgressSection", {{"Index", "2"}, {"RequestID", "P"}}));
    f.remote.queue(answers, command("HideProgressDialog", {{"RequestID", "P"}}));

    // What the dialog shows after each of its redraws.
    QList<ProgressShot> shots;
    QPointer<ModalProgressContent> content;
    connect(&f.nav, &Navigator::overlaysChanged, this, [&] {
        Overlay *o = f.nav.topOverlay();
        // Attaches once: after the content is found, later overlay changes return here. Without
        // this each change would add another recorder.
        if (content || !o || !(content = o->findChild<ModalProgressContent *>()))
            return;
        // The content is the context object, so the recorder is disconnected when the dialog is
        // deleted and never reads freed widgets.
        connect(&f.form().progress(), &FormProgress::changed, content, [&] {
            const bool shown = content->barShown();
            // The text is read from where it is visible: the label above the bar, empty when
            // hidden, or the label in the bar's place while the bar is not shown.
            const ProgressShot s{content->currentRow(), content->bar()->value(), shown,
                                 shown ? (content->label()->isHidden() ? QString() : content->label()->text())
                                       : content->labelInBarPlace()->text()};
            // A change that alters nothing visible is left out, so the expected list has one entry
            // per visible step, however many signals were sent.
            if (shots.isEmpty() || !(shots.last() == s))
                shots << s;
        });
    });
    // The chain starts with the bar switched on; SetProgressLabel hides it and the next
    // SetProgressSection brings it back.
    QVERIFY(f.form().progress().showProgressBar);

    QCoro::waitFor(f.form().modals().execABLProg(f.root, "9"));
    QVERIFY(f.remote.waitFor(answers, 7));
    f.settle();
    QVERIFY(content.isNull() || !content->isVisible());
    QVERIFY(f.nav.overlays().isEmpty());
    QVERIFY(!f.nav.screenKeys().modalProgressKey && !f.nav.screenKeys().modalProgressKey1);

    // Rows count from 0, so Index 1 is the second step. The bar shows index * 1000 / count: 1 of 4
    // gives 250, 3 of 4 gives 750. A new section does not reset it, so 750 stays in the last
    // entry.
    const QList<ProgressShot> expected{
        {1, 0, true, ""},                   // second step
        {1, 250, true, ""},                 // 1 of 4 arrives with the step
        {1, 250, false, "Передано 1 из 4"}, // the label takes the bar's place
        {1, 750, false, "Передано 1 из 4"}, // 3 of 4 arrives
        {1, 750, true, "Передано 1 из 4"},  // the step brings the bar back, the label above it
        {2, 750, true, "Передано 1 из 4"},  // third step
    };
    QCOMPARE(shots, expected);
    QCOMPARE(f.form().progress().progressSections, (QStringList{"Подготовка", "Передача", "Проверка"}));
    // Closing clears the label but keeps the section names, as the line above shows.
    QVERIFY(f.form().progress().progressLabel.isEmpty());
    QCOMPARE(f.form().progress().lastProgressToken, QStringLiteral("HideProgressDialog"));

    // Every answer of the chain went to the path without the question mark.
    const auto sent = f.remote.to(answers);
    // Six queued commands plus the one from the program call, each answered once.
    QCOMPARE(sent.size(), 7);
    for (const RecordedRequest &r : sent) {
        QCOMPARE(r.body, QByteArray(R"({"Result":""})"));
        QCOMPARE(r.header("RequestID"), QByteArray("P"));
    }
    QCOMPARE(f.sentAddresses().filter("ResumeRequest").size(), 7);
    QVERIFY(f.sentAddresses().filter("ResumeRequest?").isEmpty());
    QCOMPARE(f.form().session().lastReply(), QStringLiteral("{}"));
}

void TestCommands::progressChainFailingHalfWay_data()
{
    // Names the broken reply the test builds; "count" is handled by its final else branch.
    QTest::addColumn<QString>("failure");
    QTest::newRow("status 500") << "500";
    QTest::newRow("dropped connection") << "drop";
    QTest::newRow("malformed reply") << "malformed";
    QTest::newRow("count not a number") << "count";
}

// Breaks the reply to the second answer. Whatever the fault, the chain must stop, close its dialog
// and send nothing more.
void TestCommands::progressChainFailingHalfWay()
{
    QFETCH(QString, failure);
    CommandFixture f;
    const QByteArray answers = "/mobile~project/ResumeRequest";
    f.remote.queue("/mobile~programs/execABLProgram",
                   command("ShowProgressDialog", {{"Title", "Выгрузка"}, {"Sections", "А,Б"}, {"RequestID", "P"}}));
    f.remote.queue(answers, command("SetProgressSection", {{"Index", "1"}, {"RequestID", "P"}}));
    // Starts as a default reply; each branch changes just what its fault needs. The malformed case
    // is JSON cut off inside Params.
    FakeReply broken;
    if (failure == "500")
        broken = FakeReply::json("", 500);
    else if (failure == "drop")
        broken.drop = true;
    else if (failure == "malformed")
        broken = FakeReply::json(R"({"Token":"StepProgress","Params":{)");
    else
        broken = FakeReply::json(command("StepProgress", {{"Index", "1"}, {"Count", "много"}, {"RequestID", "P"}}));
    f.remote.queue(answers, broken);
    // Were an answer sent twice, this reply would close the dialog.
    f.remote.queue(answers, command("HideProgressDialog", {{"RequestID", "P"}}));

    QCoro::waitFor(f.form().modals().execABLProg(f.root, "9"));
    // The first answer is for ShowProgressDialog, the second for SetProgressSection, and the
    // second one gets the broken reply.
    QVERIFY(f.remote.waitFor(answers, 2));
    f.settle();
    QCOMPARE(f.remote.to(answers).size(), 2);
    QVERIFY(!f.busy());
    QVERIFY(f.nav.overlays().isEmpty());
    QVERIFY(!f.nav.screenKeys().modalProgressKey);
    QVERIFY(!f.form().session().lastReply().isEmpty());
    // "{}" is what a chain leaves after its normal end, so any other text shows that this one did
    // not get there.
    QVERIFY(f.form().session().lastReply() != u"{}");
}

// The progress dialog must be closed as itself and not as whatever lies on top: another dialog
// opened above it has to survive.
void TestCommands::progressClosedUnderAnotherOverlay()
{
    CommandFixture f;
    const QByteArray answers = "/mobile~project/ResumeRequest";
    f.remote.queue("/mobile~programs/execABLProgram",
                   command("ShowProgressDialog", {{"Title", "Выгрузка"}, {"Sections", "А,Б"}, {"RequestID", "P"}}));
    FakeReply hide = FakeReply::json(command("HideProgressDialog", {{"RequestID", "P"}}));
    // Leaves time to open the other dialog before the closing command arrives.
    hide.delayMs = 300;
    f.remote.queue(answers, hide);
    QCoro::waitFor(f.form().modals().execABLProg(f.root, "9"));
    QTRY_VERIFY(f.nav.topOverlay() && f.nav.topOverlay()->findChild<ModalProgressContent *>());
    // Held weakly, because the overlay may already be deleted by the time it is checked; a null
    // pointer counts as closed.
    QPointer<Overlay> progress = f.nav.topOverlay();

    auto *other = new AlertDialog("Другое");
    other->addButton("ОК", {});
    QPointer<AlertDialog> otherGuard(other);
    f.nav.open(other);
    QVERIFY(f.remote.waitFor(answers));
    f.settle();
    QTRY_VERIFY(progress.isNull() || progress->isFinished());
    QVERIFY(otherGuard && !otherGuard->isFinished());
    // An exact comparison: the other dialog is left, and nothing else.
    QCOMPARE(f.nav.overlays(), (QList<Overlay *>{other}));
}

// The class is declared in a .cpp file, so its moc output has to be included at the end, after the
// full declaration.
QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
