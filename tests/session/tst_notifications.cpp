/*
 * Runs a form model's requests against a fake server and checks both the state they leave behind
 * and the exact headers and body they sent. A networked case builds its own SessionFixture, fills
 * in the session, registers a reply for the path, and waits for the coroutine to finish before it
 * looks at anything. The same-day marking is tested alone on plain items, with no server. The
 * table-driven cases pair a _data slot with the test that runs once for each of its rows.
 */
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include "data_parsers/logger.h"
#include "models/notification_days.h"
#include "session/session_fixture.h"
#include "support/test_env.h"

// The notification list, the process stop and the password change.
class TestNotifications : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initTestEnvironment();
        // An empty sink, so what the cases log through logger() is dropped.
        logger().setSink([](Logger::Level, const QString &) {});
    }
    void sameDayMarking_data();
    void sameDayMarking();
    void listAndDelete();
    void listFailuresKeepTheList_data();
    void listFailuresKeepTheList();
    void stopProcess();
    void changePassword_data();
    void changePassword();
};

#ifndef Q_MOC_RUN
using namespace Qt::Literals::StringLiterals;
// Call it once the fixture exists, as the server is started in the fixture's constructor, and
// before the first request. "G" and "v" come back as the licguid and veskwebsrv values in the
// header comparisons below, so change them together.
static void session(SessionFixture &f)
{
    f.form().session().url = f.server.baseUrl();
    f.form().session().licGUID = QStringLiteral("G");
    f.form().session().veskWebSrv = QStringLiteral("v");
}

// An item is marked when its day and month match those of the last item before it that has a time;
// the first is never marked.
void TestNotifications::sameDayMarking_data()
{
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QList<bool>>("marked");
    QTest::newRow("same day then next") << QStringList{u"01.02.2024 10:00"_s, u"01.02.2024 12:00"_s,
                                                       u"02.02.2024 09:00"_s}
                                        << QList<bool>{false, true, false};
    // The item with no time stays unmarked and does not break the run: the third is compared with
    // the first.
    QTest::newRow("empty time skipped") << QStringList{u"01.02.2024"_s, u""_s, u"01.02.2024"_s}
                                        << QList<bool>{false, false, true};
    QTest::newRow("year not compared") << QStringList{u"05.06.2023"_s, u"05.06.2024"_s} << QList<bool>{false, true};
    // Text too short to hold a full date still takes part: "1.2" matches "1.2" but not "1.3".
    QTest::newRow("short times compared whole")
        << QStringList{u"1.2"_s, u"1.2"_s, u"1.3"_s} << QList<bool>{false, true, false};
}

void TestNotifications::sameDayMarking()
{
    QFETCH(QStringList, times);
    QFETCH(QList<bool>, marked);
    QList<NotificationItem> items;
    for (const QString &t : times) {
        NotificationItem n;
        n.time = t;
        items << n;
    }
    markSameDay(items);
    QList<bool> got;
    for (const NotificationItem &n : items)
        got << n.isSameDay;
    QCOMPARE(got, marked);
}

void TestNotifications::listAndDelete()
{
    SessionFixture f;
    session(f);
    // Only "list" gets items. A delete is answered with an empty object, so what remains
    // afterwards comes from the model's own list.
    f.server.on("GET", "/mobile~audit/HandleNotifications", [](const RecordedRequest &r) {
        if (r.header("command") == "list")
            return FakeReply::json(R"({"Items":{"items":[{"ID":"1","Time":"01.02.2024","Title":"А"},)"
                                   R"({"ID":"2","Time":"01.02.2024"},{"ID":"1","Time":"03.02.2024"}]}})");
        return FakeReply::json("{}");
    });
    QSignalSpy changed(&f.form().notifications(), &FormNotifications::changed);
    QCoro::waitFor(f.form().notifications().handleNotification(QStringLiteral("list")));
    QCOMPARE(f.form().notifications().notifications.size(), 3);
    QVERIFY(f.form().notifications().notifications[1].isSameDay);
    QCOMPARE(changed.size(), 1);

    QCoro::waitFor(f.form().notifications().handleNotification(QStringLiteral("delete"), QStringLiteral("1")));
    // ID "1" occurs twice in the reply, and one delete removes both: 3 items become 1.
    QCOMPARE(f.form().notifications().notifications.size(), 1);
    QCOMPARE(f.form().notifications().notifications[0].iD, QStringLiteral("2"));
    // Item "2" was marked because of the item before it; now that it comes first, the mark has to
    // be worked out again.
    QVERIFY(!f.form().notifications().notifications[0].isSameDay);
    QCoro::waitFor(f.form().notifications().handleNotification(QStringLiteral("delete"), QStringLiteral("nope")));
    QCOMPARE(f.form().notifications().notifications.size(), 1);
    // One signal for the list and one for each delete, the delete of an unknown ID included.
    QCOMPARE(changed.size(), 3);

    const auto &r = f.server.requests();
    QCOMPARE(r.size(), 3);
    QCOMPARE(r[0].target(), QByteArray("/mobile~audit/HandleNotifications"));
    // The session header set with "VeskWebSrv" last.
    QCOMPARE(ownHeaders(r[0]), (Headers{{"licguid", "G"},
                                        {"content-type", "application/json"},
                                        {"command", "list"},
                                        {"smart", "1"},
                                        {"veskwebsrv", "v"}}));
    // The order counts too: the id header goes between command and smart.
    QCOMPARE(ownHeaders(r[1]), (Headers{{"licguid", "G"},
                                        {"content-type", "application/json"},
                                        {"command", "delete"},
                                        {"id", "1"},
                                        {"smart", "1"},
                                        {"veskwebsrv", "v"}}));
}

// A missing or null list counts as an empty one and clears what was there; a value of the wrong
// type, or no reply, leaves the old list alone.
void TestNotifications::listFailuresKeepTheList_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("count"); // -1: unchanged
    QTest::newRow("Items null") << QByteArray(R"({"Items":null})") << 0;
    QTest::newRow("no Items") << QByteArray("{}") << 0;
    QTest::newRow("Items empty object") << QByteArray(R"({"Items":{}})") << 0;
    QTest::newRow("empty items") << QByteArray(R"({"Items":{"items":[]}})") << 0;
    QTest::newRow("Items a list") << QByteArray(R"({"Items":[]})") << -1;
    // One item with a bad field rejects the whole reply.
    QTest::newRow("item ID a number") << QByteArray(R"({"Items":{"items":[{"ID":1}]}})") << -1;
    QTest::newRow("not JSON") << QByteArray("<x>") << -1;
    QTest::newRow("no reply") << QByteArray("DROP") << -1;
}

void TestNotifications::listFailuresKeepTheList()
{
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    SessionFixture f;
    session(f);
    // One item put in beforehand tells a kept list (size 1) from a cleared one (size 0).
    NotificationItem old;
    old.iD = QStringLiteral("old");
    f.form().notifications().notifications = {old};
    FakeReply reply = FakeReply::json(body);
    reply.drop = body == "DROP";
    f.server.on("GET", "/mobile~audit/HandleNotifications", reply);
    QCoro::waitFor(f.form().notifications().handleNotification(QStringLiteral("list")));
    QCOMPARE(f.server.requests().size(), 1); // a dropped connection is not sent again
    QCOMPARE(f.form().notifications().notifications.size(), count < 0 ? 1 : count);
    // The last reply stays empty when the list was accepted and holds something when it was not,
    // so "{}" must leave it empty and "<x>" must not.
    QCOMPARE(f.form().session().lastReply().isEmpty(), count >= 0);
}

void TestNotifications::stopProcess()
{
    SessionFixture f;
    session(f);
    f.form().modals().path = QStringLiteral("forms/a");
    f.server.on("GET", "/mobile~programs/StopProcess", FakeReply::json("whatever"));
    QCoro::waitFor(f.form().stopProcessRequest());
    const RecordedRequest r = f.server.requests().at(0);
    // The form's path travels as a header, not in the query.
    QVERIFY(r.query.isEmpty());
    QCOMPARE(ownHeaders(r), (Headers{{"licguid", "G"},
                                     {"content-type", "application/json"},
                                     {"path", "forms/a"},
                                     {"smart", "1"},
                                     {"veskwebsrv", "v"}}));
    // From here the server drops connections; the failed request must leave a last reply, and the
    // total of 2 shows it was not repeated.
    f.server.setDropConnections(true);
    QCoro::waitFor(f.form().stopProcessRequest());
    QVERIFY(!f.form().session().lastReply().isEmpty());
    QCOMPARE(f.server.requests().size(), 2);
}

// The error text and the result are judged separately: a non-empty error is shown, and the string
// "1" reports the change, whether or not there was an error.
void TestNotifications::changePassword_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("messages"); // "title: text"
    QTest::newRow("changed") << QByteArray(R"({"Result":"1"})") << QStringList{u"Информация: Пароль изменен"_s};
    // The number 1 is not the string "1", so nothing is shown.
    QTest::newRow("number result") << QByteArray(R"({"Result":1})") << QStringList{};
    QTest::newRow("empty error and changed")
        << QByteArray(R"({"error":{"content":""},"Result":"1"})") << QStringList{u"Информация: Пароль изменен"_s};
    QTest::newRow("error") << QByteArray(R"({"error":{"content":"Старый пароль неверен"}})")
                           << QStringList{u"Ошибка: Старый пароль неверен"_s};
    // Both messages appear, the error first.
    QTest::newRow("error and changed") << QByteArray(R"({"error":{"content":"Слабый"},"Result":"1"})")
                                       << QStringList{u"Ошибка: Слабый"_s, u"Информация: Пароль изменен"_s};
    QTest::newRow("error null") << QByteArray(R"({"error":null,"Result":"0"})") << QStringList{};
    QTest::newRow("not an object") << QByteArray("[]") << QStringList{};
    QTest::newRow("no reply") << QByteArray("DROP") << QStringList{};
}

void TestNotifications::changePassword()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, messages);
    SessionFixture f;
    session(f);
    FakeReply reply = FakeReply::json(body);
    reply.drop = body == "DROP";
    f.server.on("POST", "/mobile~project/ChangePassword", reply);
    QStringList shown;
    // Connected before the request so that no message is missed. The connection ends with this
    // row's session, so the next row starts with an empty list.
    connect(&f.form().session(), &FormSession::messageRequested, this,
            [&shown](const QString &title, const QString &text, QObject *) {
                shown << title + QStringLiteral(": ") + text;
            });
    QCoro::waitFor(f.form().changePassword(nullptr, QStringLiteral("new\"1"), QStringLiteral("old")));
    QCOMPARE(shown, messages);
    QCOMPARE(f.server.requests().size(), 1);
    const RecordedRequest r = f.server.requests().at(0);
    // The new password goes in Value and the old one in Password, following the argument order.
    // Bytes are compared, so key order and the escaped quote matter.
    QCOMPARE(r.body, QByteArray(R"({"Value":"new\"1","Password":"old","Check":"1"})"));
    // Unlike the list and stop requests, this one carries no smart header.
    QCOMPARE(ownHeaders(r), (Headers{{"licguid", "G"}, {"content-type", "application/json"}, {"veskwebsrv", "v"}}));
}
#endif

// The test class is declared in a .cpp, so its moc output has to be included here for the program
// to link.
QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
