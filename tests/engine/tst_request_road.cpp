// The road every form-engine request takes: sent once, never redirected,
// header values checked, the status not examined, bodies in member order.

// Test data is written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QTest>

#include <QCoroTask>

#include "engine_fixture.h"

class TestRequestRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void droppedConnectionSendsNothingTwice_data();
    void droppedConnectionSendsNothingTwice();
    void connectionsAreNotReused();
    void redirectToAnotherHostNotFollowed_data();
    void redirectToAnotherHostNotFollowed();
    void headerValuesWithControlCharacters_data();
    void headerValuesWithControlCharacters();
    void statusNotExamined_data();
    void statusNotExamined();
    void resumeBodiesKeepTheirOrder_data();
    void resumeBodiesKeepTheirOrder();
};

using Send = std::function<QCoro::Task<>(FormModel &)>;
Q_DECLARE_METATYPE(Send)

#ifndef Q_MOC_RUN
namespace {

QCoro::Task<> elementEvent(FormModel &m)
{
    co_await m.elementEvent(QStringLiteral("B"), QStringLiteral("S"), QStringLiteral("0"), FLabel(),
                            QStringLiteral("2"), std::nullopt, nullptr);
}

} // namespace

void TestRequestRoad::droppedConnectionSendsNothingTwice_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<Send>("send");
    QTest::newRow("element event (GET)") << QByteArray("/mobile~forms/ElementEvent") << Send(elementEvent);
    QTest::newRow("close query (GET)") << QByteArray("/mobile~forms/CloseQuery")
                                       << Send([](FormModel &m) { return m.closeQuery(QStringLiteral("1"), nullptr); });
    QTest::newRow("program start (GET)") << QByteArray("/mobile~programs/execABLProgram") << Send([](FormModel &m) {
        return m.execABLProg(nullptr, QStringLiteral("7"));
    });
    QTest::newRow("empty answer (POST)") << QByteArray("/mobile~project/ResumeRequest") << Send([](FormModel &m) {
        return m.emptyRequest(nullptr, QStringLiteral("R"));
    });
    QTest::newRow("resume answer (POST)") << QByteArray("/mobile~project/ResumeRequest") << Send([](FormModel &m) {
        return m.postResumeRequest(QStringLiteral("6"), QStringLiteral("Result"), QStringLiteral("R"), {}, nullptr);
    });
    QTest::newRow("password change (POST)")
        << QByteArray("/mobile~project/ChangePassword")
        << Send([](FormModel &m) { return m.changePassword(nullptr, QStringLiteral("n"), QStringLiteral("o")); });
    QTest::newRow("notifications (GET)") << QByteArray("/mobile~audit/HandleNotifications") << Send([](FormModel &m) {
        return m.handleNotification(QStringLiteral("list"));
    });
}

// The connection closes after the request arrived, before any answer.
void TestRequestRoad::droppedConnectionSendsNothingTwice()
{
    QFETCH(QByteArray, path);
    QFETCH(Send, send);
    EngineFixture f;
    f.remote.server.setDropConnections(true);
    QCoro::waitFor(send(f.model()));
    // Anything sent again would have arrived before the failure was reported.
    QCoreApplication::processEvents();
    QCOMPARE(f.remote.server.requests().size(), 1);
    QCOMPARE(f.remote.server.requests().at(0).path, path);
    QVERIFY(!f.model().lastReply.isEmpty());
    QTRY_VERIFY(!f.busy());
}

// A kept-alive connection that the server has closed would take the next
// request with it, and only a second transmission could save it: every
// request opens its own connection instead.
void TestRequestRoad::connectionsAreNotReused()
{
    EngineFixture f;
    f.remote.server.setDropReusedConnections(true);
    FormModel &m = f.model();
    for (int i = 1; i <= 3; ++i) {
        QCoro::waitFor(elementEvent(m));
        QCOMPARE(f.remote.to("/mobile~forms/ElementEvent").size(), i);
        QCOMPARE(m.lastReply, QStringLiteral("{}"));
        QCoro::waitFor(m.emptyRequest(nullptr, QStringLiteral("R")));
        QTRY_COMPARE(f.remote.to("/mobile~project/ResumeRequest").size(), i);
        QTRY_VERIFY(!f.busy());
        QCOMPARE(m.lastReply, QStringLiteral("{}"));
    }
    QCOMPARE(f.remote.server.requests().size(), 6);
}

void TestRequestRoad::redirectToAnotherHostNotFollowed_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("302") << 302;
    QTest::newRow("307") << 307;
}

// A redirect is the reply: the session headers never reach the other host.
void TestRequestRoad::redirectToAnotherHostNotFollowed()
{
    QFETCH(int, status);
    EngineFixture f;
    FakeServer other;
    QVERIFY(other.start());
    other.onPrefix("", "/", [](const RecordedRequest &) { return FakeReply::json(commandReply("MessageBox")); });
    FakeReply moved = FakeReply::json("", status);
    moved.headers = {{"Location", other.baseUrl().toUtf8() + "/mobile~forms/ElementEvent?Name=B"}};
    f.remote.queue("/mobile~forms/ElementEvent", moved);
    f.remote.queue("/mobile~forms/ElementEvent", moved);
    FormModel &m = f.model();
    int shown = 0;
    m.screens().showMessage = [&shown](QWidget *, const ButtonModel &) { ++shown; };

    QCoro::waitFor(elementEvent(m));
    QCOMPARE(f.remote.to("/mobile~forms/ElementEvent").size(), 1);
    QVERIFY(other.requests().isEmpty());
    QCOMPARE(shown, 0);
    QVERIFY(!m.lastReply.isEmpty()); // an empty body does not decode
    QVERIFY(!f.busy());

    // The session's own requests follow the same rule.
    const HttpResult r =
        QCoro::waitFor(httpSend(m.http, "GET", requestUrl(f.remote.server.baseUrl(), "/mobile~forms/ElementEvent"),
                                {{"LicGUID", "G"}}));
    QVERIFY(r.replied);
    QCOMPARE(r.status, status);
    QVERIFY(other.requests().isEmpty());
}

void TestRequestRoad::headerValuesWithControlCharacters_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("sent");
    QTest::newRow("CR") << QByteArray("a\rb") << false;
    QTest::newRow("LF") << QByteArray("a\nX-Evil: 1") << false;
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << false;
    QTest::newRow("SOH") << QByteArray("a\x01"
                                       "b")
                         << false;
    QTest::newRow("ESC") << QByteArray("a\x1b"
                                       "b")
                         << false;
    QTest::newRow("DEL") << QByteArray("a\x7f"
                                       "b")
                         << false;
    QTest::newRow("HTAB is field text") << QByteArray("a\tb") << true;
    QTest::newRow("Cyrillic") << QByteArray("формы/а") << true;
}

// A "Path" from the server and any header of the session's requests.
void TestRequestRoad::headerValuesWithControlCharacters()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, sent);
    EngineFixture f;
    FormModel &m = f.model();
    m.path = QString::fromUtf8(value);
    QCoro::waitFor(elementEvent(m));
    QCOMPARE(f.remote.to("/mobile~forms/ElementEvent").size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(f.remote.to("/mobile~forms/ElementEvent").at(0).header("Path"), value);
    else
        QVERIFY(m.lastReply.contains(u"Path"));
    QVERIFY(!f.busy());

    f.remote.server.clearRequests();
    const HttpResult r =
        QCoro::waitFor(httpSend(m.http, "GET", requestUrl(f.remote.server.baseUrl(), "/mobile~project/ping"),
                                {{"VeskWebSrv", value}}));
    QCOMPARE(r.replied, sent);
    QCOMPARE(f.remote.server.requests().size(), sent ? 1 : 0);
    // A header name is checked the same way.
    if (!sent) {
        const HttpResult named =
            QCoro::waitFor(httpSend(m.http, "GET", requestUrl(f.remote.server.baseUrl(), "/mobile~project/ping"),
                                    {{"X" + value, "1"}}));
        QVERIFY(!named.replied);
        QCOMPARE(f.remote.server.requests().size(), 0);
    }
}

void TestRequestRoad::statusNotExamined_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("widgets");
    QTest::addColumn<int>("messages");
    QTest::newRow("a form") << QByteArray(R"({"Form":)" + formObject(labelEntry("L9")) + '}') << names({"label:L9"})
                            << 0;
    QTest::newRow("a command") << commandReply("MessageBox", {{"RequestID", "R"}}) << QStringList() << 1;
}

// A status 500 with a reply body: the body is what counts.
void TestRequestRoad::statusNotExamined()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, widgets);
    QFETCH(int, messages);
    EngineFixture f;
    FormModel &m = f.model();
    m.sectionID = QStringLiteral("S");
    int shown = 0;
    m.screens().showMessage = [&shown](QWidget *, const ButtonModel &) { ++shown; };
    f.remote.queue("/mobile~forms/ElementEvent", FakeReply::json(body, 500));
    QCoro::waitFor(elementEvent(m));
    QCOMPARE(namesOf(m.sectionWidgets), widgets);
    QCOMPARE(shown, messages);
    QCOMPARE(m.lastReply, QString::fromUtf8(body));
    QVERIFY(!f.busy());
}

void TestRequestRoad::resumeBodiesKeepTheirOrder_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("certificate choice") << QStringLiteral("RecordIndex") << QStringLiteral("1")
                                        << QByteArray(R"({"Result":"1","RecordIndex":"3"})");
    QTest::newRow("result") << QStringLiteral("Result") << QStringLiteral("6") << QByteArray(R"({"Result":"6"})");
    QTest::newRow("file choice cancelled")
        << QStringLiteral("Error") << QStringLiteral("1") << QByteArray(R"({"Error":"1"})");
}

void TestRequestRoad::resumeBodiesKeepTheirOrder()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, body);
    EngineFixture f;
    QCoro::waitFor(f.model().postResumeRequest(value, key, QStringLiteral("R"), QStringLiteral("3"), nullptr));
    QCOMPARE(f.remote.to("/mobile~project/ResumeRequest").size(), 1);
    QCOMPARE(f.remote.to("/mobile~project/ResumeRequest").at(0).body, body);
    QCOMPARE(f.remote.to("/mobile~project/ResumeRequest").at(0).header("RequestID"), QByteArray("R"));
}
#endif

QTEST_MAIN(TestRequestRoad)
#include "tst_request_road.moc"
