// Signing out ends the form engine's session: the pages and pickers that go
// with it answer nothing, and what the old session's server sends afterwards
// is not shown.

#undef QT_NO_CAST_FROM_ASCII

#include <QPushButton>
#include <QTemporaryDir>

#include "form_widgets/form_field_widget/tree_dialog.h"
#include "params_fixture.h"
#include "models/authorization_model.h"
#include "section/form_drawer.h"
#include "section/param_dialog.h"

#include <QFile>
#include <QSignalSpy>

#include <optional>
#include <type_traits>

// Signs the user out while a page, a picker or a server request is still open, then checks that
// the ended session leaves nothing behind. The tests build a ParamsFixture, queue answers on its
// fake server, start one piece of work, wait until it is really under way, and only then call
// logout(). Afterwards they let late work run and look at the page count, overlays, busy flag and
// requests sent. Rows reach the tests through the matching _data slots, and FakeReply is
// registered here because it travels as a table column.
Q_DECLARE_METATYPE(FakeReply)

class TestSignOut : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void closedBySignOutAnswersNothing_data();
    void closedBySignOutAnswersNothing();
    void lateReplyIsNotShown_data();
    void lateReplyIsNotShown();
    void everyRoadDropsTheEndedSession_data();
    void everyRoadDropsTheEndedSession();
};

void TestSignOut::closedBySignOutAnswersNothing_data()
{
    // The column name must match the name in QFETCH; the row titles are only labels, while "param"
    // or "tree" picks the branch.
    QTest::addColumn<QString>("open");
    QTest::newRow("parameter page, Выйти in its drawer") << "param";
    QTest::newRow("tree picker over a section page") << "tree";
}

void TestSignOut::closedBySignOutAnswersNothing()
{
    QFETCH(QString, open);
    ParamsFixture f;
    if (open == "param") {
        // Queued before the command runs, so the answer is waiting when the page asks for its
        // dialog.
        f.remote.queue("/mobile~programs/GetParamDialog",
                       dialogReply({QJsonObject{{"ID", "1"}, {"Name", "П"}, {"EditStyle", "0"}, {"Value", ""}}}));
        f.run(commandReply("ExecuteParamDialog", {{"Path", "p/1"}, {"RequestID", "R1"}}));
        auto *page = qobject_cast<ParamDialog *>(f.nav.topPage());
        QVERIFY(page);
        // The button is shown through the event loop, so the click waits for it; a click on a
        // hidden button would open no drawer.
        QTRY_VERIFY(page->drawerButton()->isVisible());
        QTest::mouseClick(page->drawerButton(), Qt::LeftButton);
        Overlay *drawer = page->drawer()->overlay();
        QVERIFY(drawer);
        auto *exit = drawer->findChild<QPushButton *>("drawerExit");
        QVERIFY(exit);
        exit->click();
    } else {
        // A second page on the stack: the later count of 1 then proves that the sign-out took it
        // away.
        f.nav.push(new QWidget);
        f.remote.queue("/mobile~programs/GetGroupTree",
                       R"({"Tree":{"items":[{"ID":"7","Text":"Отделы","leaf":"0"}]}})");
        f.run(commandReply(
            "ShowDataSet",
            {{"DlgType", "2"}, {"Path", "tree/1"}, {"RequestID", "T1"}, {"Title", "Выберите подразделение"}}));
        // The picker has to be open before logout(), or the check for no overlays would pass
        // without testing anything.
        QVERIFY(qobject_cast<TreeDialog *>(f.nav.topOverlay()));
        // The sign-out warning's end, as the automatic sign-out reaches it.
        f.app.authorization().logout();
    }
    // Retried, since the pages and overlays may still be closing when the sign-out call returns.
    QTRY_COMPARE(f.nav.pageCount(), 1);
    QTRY_VERIFY(f.nav.overlays().isEmpty());
    // An answer sent late would be missed by an immediate look, so pending work runs before the
    // checks that nothing happened.
    f.settle();
    // A picker closed by its user would answer its RequestID on this path; one closed by the
    // sign-out must leave R1 or T1 unanswered.
    QVERIFY(f.remote.to("/mobile~project/ResumeRequest").isEmpty());
    QVERIFY(!f.busy());
}

void TestSignOut::lateReplyIsNotShown_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("message box") << commandReply("MessageBox", {{"Text", "Готово"}, {"RequestID", "Q1"}});
    QTest::newRow("parameter page") << commandReply("ExecuteParamDialog", {{"Path", "p/1"}, {"RequestID", "R1"}});
    // Assembled by hand: the form object goes in as the value of "Form" and the last brace closes
    // the outer object.
    QTest::newRow("section form") << QByteArray(R"({"Name":"N","Form":)" + formObject(labelEntry("L")) + '}');
}

// An event under way when the user signs out: its reply comes afterwards.
void TestSignOut::lateReplyIsNotShown()
{
    QFETCH(QByteArray, reply);
    ParamsFixture f;
    f.nav.push(new QWidget);
    FakeReply late = FakeReply::json(reply);
    // The delay leaves time for logout() between the request's arrival and its reply. Without it
    // the reply could be handled while the session still lives.
    late.delayMs = 300;
    f.remote.queue("/mobile~forms/ElementEvent", late);
    // The task starts at once and runs up to its first wait; it is kept in a variable so that it
    // can be awaited after the sign-out.
    QCoro::Task<> event =
        f.form().sections().elementEvent("B", "S1", "0", FLabel(), "2", std::nullopt, f.nav.topPage());
    // Signing out before the request has reached the server would test a request never sent, not a
    // late reply.
    QVERIFY(f.remote.waitFor("/mobile~forms/ElementEvent"));
    f.app.authorization().logout();
    // The event must still finish after the sign-out: a coroutine left waiting would hang here.
    QCoro::waitFor(std::move(event));
    f.settle();
    QCOMPARE(f.nav.pageCount(), 1);
    QVERIFY(f.nav.overlays().isEmpty());
    QVERIFY(!f.busy());
    QVERIFY(f.form().sections().sectionWidgets->isEmpty());
    // Only the event went out.
    QCOMPARE(f.remote.server.requests().size(), 1);
}

namespace {

// The session's form engine waits for its road to end, whatever it returns.
template <class T>
QCoro::Task<> ended(QCoro::Task<T> road)
{
    // A void result cannot be stored in a variable, hence the two branches. Both give a plain
    // QCoro::Task<>, so roads with different results fit the one optional in the test.
    if constexpr (std::is_void_v<T>) {
        co_await std::move(road);
    } else {
        const T result = co_await std::move(road);
        Q_UNUSED(result);
    }
}

} // namespace

void TestSignOut::everyRoadDropsTheEndedSession_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QByteArray>("path");          // where the held answer goes
    QTest::addColumn<QList<QByteArray>>("before"); // answers to that path before the held one
    QTest::addColumn<FakeReply>("answer");         // the answer the server holds until after the sign-out

    const QByteArray box = commandReply("MessageBox", {{"Text", "Сеанс окончен"}, {"RequestID", "Q9"}});
    const QByteArray upload = "/mobile~programs/ResumeRequest";
    const auto json = [](const QByteArray &body) { return FakeReply::json(body); };
    FakeReply dropped;
    // No body at all: the connection breaks, so the error path is tested after the sign-out as
    // well.
    dropped.drop = true;
    QTest::newRow("section form") << "section" << QByteArray("/mobile~forms/GetSectionForm") << QList<QByteArray>{}
                                  << json(sectionReply("N", labelEntry("L")));
    QTest::newRow("element event") << "event" << QByteArray("/mobile~forms/ElementEvent") << QList<QByteArray>{}
                                   << json(box);
    QTest::newRow("resume request") << "resume" << QByteArray("/mobile~project/ResumeRequest") << QList<QByteArray>{}
                                    << json(box);
    QTest::newRow("upload, file names") << "upload" << upload << QList<QByteArray>{} << json(box);
    // One earlier "{}" answers the file names, so the held reply is the second one, to the file
    // length.
    QTest::newRow("upload, file length") << "upload" << upload << QList<QByteArray>{"{}"} << json(box);
    // Two earlier replies, "{}" and then GetFileStream, carry the upload to its third request, the
    // content, which is the one held.
    QTest::newRow("upload, file content")
        << "upload" << upload << QList<QByteArray>{"{}", R"({"Token":"GetFileStream"})"} << json(box);
    QTest::newRow("notification list")
        << "notifications" << QByteArray("/mobile~audit/HandleNotifications") << QList<QByteArray>{}
        << json(
               R"({"Items":{"items":[{"ID":"n7","Time":"12.03.2024 09:15","Title":"Т","Command":"x","content":"С"}]}})");
    QTest::newRow("notification deleted")
        << "delete" << QByteArray("/mobile~audit/HandleNotifications") << QList<QByteArray>{} << json("{}");
    QTest::newRow("process stop, connection dropped")
        << "stop" << QByteArray("/mobile~programs/StopProcess") << QList<QByteArray>{} << dropped;
    QTest::newRow("password change") << "password" << QByteArray("/mobile~project/ChangePassword")
                                     << QList<QByteArray>{} << json(R"({"Result":"1"})");
    QTest::newRow("parameter dialog")
        << "param" << QByteArray("/mobile~programs/GetParamDialog") << QList<QByteArray>{}
        << json(dialogReply({QJsonObject{{"ID", "1"}, {"Name", "П"}, {"EditStyle", "0"}, {"Value", ""}}}));
    QTest::newRow("address search") << "lazy" << QByteArray("/mobile~kladr/LazyList") << QList<QByteArray>{}
                                    << json(R"({"Items":[{"id":"a1","text":"г. Казань"}]})");
    QTest::newRow("address assignment") << "assign" << QByteArray("/mobile~kladr/AssignAddress") << QList<QByteArray>{}
                                        << json(R"({"Current":"A1"})");
    QTest::newRow("ping announcing the sign-out")
        << "ping" << QByteArray("/mobile~project/ping") << QList<QByteArray>{}
        << json(R"({"ID":"5","Command":"token:exit","Content":"Сеанс будет завершён"})");
    QTest::newRow("ping with a notification") << "ping" << QByteArray("/mobile~project/ping") << QList<QByteArray>{}
                                              << json(R"({"ID":"6","Command":"","Content":"Новое"})");
}

// Each road to the server: its answer is held back, the user signs out, the
// answer comes. Nothing of it opens over the first screen or stays in the
// models, and nothing more is sent.
void TestSignOut::everyRoadDropsTheEndedSession()
{
    QFETCH(QString, road);
    QFETCH(QByteArray, path);
    QFETCH(QList<QByteArray>, before);
    QFETCH(FakeReply, answer);
    ParamsFixture f;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("scan.txt");
    {
        // The inner scope closes the file, so its bytes are on disk before the upload reads it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("scanned");
    }
    // Replies to one path are used in the order queued: the earlier ones first, then the held one.
    for (const QByteArray &body : before)
        f.remote.queue(path, body);
    // Set here for all rows, so the table need not mark its answers as held.
    answer.held = true;
    f.remote.queue(path, answer);

    f.nav.push(new QWidget);
    QWidget *page = f.nav.topPage();
    FormModel &form = f.form();
    // One known notification tells both failures apart: a late list would bring in n7, and a late
    // delete would remove n0.
    NotificationItem seeded;
    seeded.iD = "n0";
    form.notifications().notifications = {seeded};
    // The spies are attached before the road starts, so no signal from it can be missed.
    QSignalSpy messages(&form.session(), &FormSession::messageRequested);
    QSignalSpy announced(&f.app.authorization(), &AuthorizationModel::sessionEndAnnounced);

    // Stays empty for "param" and "ping", which are started by calls that hand back no task to
    // wait for.
    std::optional<QCoro::Task<>> task;
    // A road name that matches no branch sends nothing, and the wait for a held answer below then
    // fails the row.
    if (road == "section")
        task = ended(form.sections().getSectionForm("S2", true));
    else if (road == "event")
        task = ended(form.sections().elementEvent("B", "S1", "0", FLabel(), "2", std::nullopt, page));
    else if (road == "resume")
        task = ended(form.emptyRequest(page, "Q1"));
    else if (road == "upload")
        task = ended(form.files().fileNameLoad("U1", {file}, page));
    else if (road == "notifications")
        task = ended(form.notifications().handleNotification("list"));
    else if (road == "delete")
        task = ended(form.notifications().handleNotification("delete", "n0"));
    else if (road == "stop")
        task = ended(form.stopProcessRequest());
    else if (road == "password")
        task = ended(form.changePassword(page, "новый", "старый"));
    else if (road == "param")
        f.run(commandReply("ExecuteParamDialog", {{"Path", "p/1"}, {"RequestID", "R1"}}));
    else if (road == "lazy")
        task = ended(f.params().getLazyList("Каз", f.params().openAddressPicker()));
    else if (road == "assign")
        task = ended(f.params().getAssignAddress("k1"));
    else if (road == "ping") {
        // The ping goes through the fixture's client, so it reaches the fake server like the other
        // roads.
        f.app.authorization().http = f.http;
        // Long enough that no second ping starts before the sign-out.
        f.app.authorization().setPingInterval(std::chrono::milliseconds(1500));
        f.app.authorization().timerPing(page);
    }
    // Both counts must be 1: the server holds the answer, and the client has no other request
    // open. For the file content row this means the two earlier exchanges are over.
    QVERIFY(QTest::qWaitFor([&] { return f.remote.server.heldCount() == 1 && httpRequestsUnderWay() == 1; }, 10000));
    // What the road's other requests left, before the held answer comes.
    form.session().setLastReply(QStringLiteral("до выхода"));

    // The drawer's "Выйти", as the home screen's going away completes it.
    f.app.authorization().logout();
    f.app.authorization().getRequestLeave();
    QCOMPARE(f.nav.pageCount(), 1);
    // Counted after the sign-out calls, so requests the server already has by then are not blamed
    // on the road.
    const qsizetype sent = f.remote.server.requests().size();
    // Released by hand rather than by a timer, so the answer cannot come before the sign-out.
    f.remote.server.releaseHeld();
    // A road that never resumes fails after 10 seconds instead of blocking the run.
    if (task)
        QTRY_VERIFY_WITH_TIMEOUT(task->isReady(), 10000);
    f.settle();

    QCOMPARE(f.nav.pageCount(), 1);
    QVERIFY(f.nav.overlays().isEmpty());
    QVERIFY(!f.busy());
    QCOMPARE(messages.size(), 0);
    QCOMPARE(announced.size(), 0);
    QCOMPARE(f.remote.server.requests().size(), sent);
    QVERIFY(form.sections().sectionWidgets->isEmpty());
    QCOMPARE(form.notifications().notifications.size(), 1);
    QCOMPARE(form.notifications().notifications.first().iD, QStringLiteral("n0"));
    // Two values are accepted: the marker untouched, or the session-ended value. Anything else
    // came from the released answer.
    QVERIFY2(form.session().lastReply() == QStringLiteral("до выхода") ||
                 form.session().lastReply() == SessionIdentity::kSessionEnded,
             qPrintable(form.session().lastReply().toString()));
    // These three lists would hold what the parameter, address search and address assignment rows
    // bring back.
    QVERIFY(f.params().rows.isEmpty());
    QVERIFY(f.params().addresses.isEmpty());
    QVERIFY(f.params().current.isEmpty());
}

// Supplies a main() with the application object that widgets need; the include after it is
// required because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestSignOut)
#include "tst_sign_out.moc"
