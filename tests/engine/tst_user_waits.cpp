// What the user sees of the waits they made: a request of theirs that got
// no answer at all is told on the window, and the busy indicator stays for
// as long as any of their requests runs.

#include <QLabel>
#include <QTest>

#include <QCoroTask>

#include "app/main_window.h"
#include "models/authorization_model.h"
#include "engine_fixture.h"
#include "form_widgets/form_widget_factory.h"
#include "json_models/structure_model.h"
#include "models/http_factory/http_send.h"
#include "section/form_section.h"
#include "section/section_screens.h"
#include "support/bounded_wait.h"
#include "ui/alert_dialog.h"
#include "ui/progress_circle.h"
#include "support/dialog_texts.h"

namespace {

// The application window with the form engine's real screens, against a
// scripted server.
struct WaitsFixture {
    ScriptedServer remote;
    AppContext app;
    MainWindow window{&app};
    Navigator *nav = window.navigator();

    WaitsFixture()
    {
        FormModel &m = app.form();
        m.session().url = remote.server.baseUrl();
        m.session().licGUID = QStringLiteral("11111111-2222-3333-4444-555555555555");
        m.sections().sectionID = QStringLiteral("S1");
        m.session().http = plainHttpClient();
        installFormScreens(&app);
        installSectionScreens(&app);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    ~WaitsFixture()
    {
        (void)QTest::qWaitFor([] { return httpRequestsUnderWay() == 0; }, 5000);
        nav->closeAll();
    }
    bool busy() { return app.load().isBlocked(); }
    // The texts of the message dialogs open on the navigator.
    QStringList dialogTexts() const { return ::dialogTexts(nav); }
};

using Action = std::function<QCoro::Task<>(FormModel &)>;

QCoro::Task<> elementEvent(FormModel &m) { return labelTapped(m, QStringLiteral("Send"), QStringLiteral("S1")); }

QCoro::Task<> popupEvent(FormModel &m)
{
    const QString item = QStringLiteral("Delete");
    const QString section = QStringLiteral("S1");
    const QString tag = QStringLiteral("0");
    const FLabel element;
    const QString sender = QStringLiteral("Grid");
    co_await m.sections().popupElementEvent(item, section, tag, element, sender, nullptr);
}

QCoro::Task<> resumeAnswer(FormModel &m)
{
    const QString value = QStringLiteral("6");
    const QString key = QStringLiteral("Result");
    const QString requestID = QStringLiteral("R1");
    const QString noRecord;
    co_await m.postResumeRequest(value, key, requestID, noRecord, nullptr);
}

} // namespace

Q_DECLARE_METATYPE(Action)

class TestUserWaits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void cleanup() { setReplyTimeoutForTests(std::chrono::milliseconds(0)); }
    void noAnswerIsTold_data();
    void noAnswerIsTold();
    void overlappingWaitsKeepTheIndicator();
};

void TestUserWaits::noAnswerIsTold_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("server"); // how the request fares
    QTest::addColumn<QString>("told");      // "" when nothing is to be told
    const struct {
        const char *name;
        Action action;
        QByteArray path;
    } actions[] = {
        {"element event", elementEvent, "/mobile~forms/ElementEvent"},
        {"popup-menu event", popupEvent, "/mobile~forms/ElementEvent"},
        {"resume answer", resumeAnswer, "/mobile~project/ResumeRequest"},
    };
    const struct {
        const char *name;
        QByteArray server;
        QString told;
    } outcomes[] = {
        {"connection dropped", "drop", QStringLiteral("Проблема с интернет соединением!")},
        {"silence time-out", "silent", QStringLiteral("Сервер не отвечает!")},
        {"connection refused", "refused", QStringLiteral("Отсутствует интернет соединение")},
        // A reply came: it is not read, and that is kept as before (the last reply text only).
        {"unreadable reply", "unreadable", QString()},
    };
    for (const auto &a : actions)
        for (const auto &o : outcomes)
            QTest::addRow("%s, %s", a.name, o.name) << a.action << a.path << o.server << o.told;
}

// The message on the window, the failure kept as the last reply text, the
// request sent once (none to a refused connection), the indicator down.
void TestUserWaits::noAnswerIsTold()
{
    QFETCH(Action, action);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, server);
    QFETCH(QString, told);
    WaitsFixture f;
    FormModel &m = f.app.form();
    if (server == "drop")
        f.remote.server.setDropConnections(true);
    if (server == "silent") {
        setReplyTimeoutForTests(std::chrono::milliseconds(400));
        f.remote.server.setNeverAnswer(true);
    }
    if (server == "refused")
        m.session().url = FakeServer::refusingBaseUrl();
    if (server == "unreadable")
        f.remote.server.setMalformedBodies(true);
    QVERIFY2(finishWithin(action(m)), "did not end");
    if (told.isEmpty()) {
        QTRY_VERIFY(!m.session().lastReply().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(f.dialogTexts(), QStringList());
    } else {
        QTRY_COMPARE(f.dialogTexts(), QStringList{told});
        // The developer drawer still shows what failed.
        QVERIFY(!m.session().lastReply().isEmpty());
        QVERIFY(m.session().lastReply() != told);
    }
    QCOMPARE(f.remote.to(path).size(), server == "refused" ? 0 : 1);
    QCOMPARE(f.remote.server.requests().size(), server == "refused" ? 0 : 1);
    QTRY_VERIFY(!f.busy());
}

// An event whose answer is still to come and an answer to the server that
// ends at once: the indicator stays until the last of them ends, over the
// section page.
void TestUserWaits::overlappingWaitsKeepTheIndicator()
{
    WaitsFixture f;
    FormModel &m = f.app.form();
    Sections section;
    section.iD = QStringLiteral("S1");
    section.name = QStringLiteral("Заявки");
    f.app.authorization().sections = {section};
    f.remote.queue("/mobile~forms/GetSectionForm", sectionReply("F", labelEntry("Hint")));
    auto *page = new FormSection(&f.app, 0);
    f.nav->push(page);
    QTRY_VERIFY(!m.sections().sectionWidgets->isEmpty());
    QTRY_VERIFY(!f.busy());
    QVERIFY(!page->busyIndicator()->isVisible());

    FakeReply late = FakeReply::json("{}");
    late.held = true;
    f.remote.queue("/mobile~forms/ElementEvent", late);
    elementEvent(m);
    QVERIFY(f.remote.waitFor("/mobile~forms/ElementEvent"));
    QVERIFY(f.busy());
    // The answer's reply ends its chain ("{}") while the event still waits.
    QVERIFY2(finishWithin(resumeAnswer(m)), "did not end");
    QTRY_COMPARE(httpRequestsUnderWay(), 1);
    QCoreApplication::processEvents();
    QVERIFY(f.busy());
    QVERIFY(page->busyIndicator()->isVisible());
    QCOMPARE(f.app.load().waits(), 1);

    f.remote.server.releaseHeld();
    QTRY_VERIFY(!f.busy());
    QTRY_VERIFY(!page->busyIndicator()->isVisible());
    QCOMPARE(f.remote.to("/mobile~forms/ElementEvent").size(), 1);
    QCOMPARE(f.remote.to("/mobile~project/ResumeRequest").size(), 1);
    QCOMPARE(f.dialogTexts(), QStringList());
}

QTEST_MAIN(TestUserWaits)
#include "tst_user_waits.moc"
