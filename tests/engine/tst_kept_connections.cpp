// The session's kept connections over HTTPS through nghttpx in front of the
// fake server, with HTTP/2 offered by ALPN and with HTTP/1.1 only: requests
// share a connection, and nothing is ever sent twice.

// Test data is written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QDeadlineTimer>
#include <QSet>
#include <vector>
#include <QTest>

#include <QCoroTask>

#include "engine_fixture.h"
#include "models/http_factory/http_send.h"
#include "support/bounded_wait.h"
#include "support/delay_relay.h"
#include "support/nghttpx_front.h"

class TestKeptConnections : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initTestEnvironment();
        FakeServer::trustTestCertificate();
        if (!NghttpxFront::available())
            QSKIP("nghttpx (nghttp2-proxy) is not installed");
    }
    void cleanup()
    {
        setIdleConnectionLimitForTests(std::chrono::milliseconds(0));
        setHttp2IdleCapForTests(std::chrono::milliseconds(0));
        setReplyTimeoutForTests(std::chrono::milliseconds(0));
        setUnsentLimitForTests(std::chrono::milliseconds(0));
    }
    void sectionOpenAndEventShareTheConnection_data();
    void sectionOpenAndEventShareTheConnection();
    void droppedRequestNotSentAgain_data();
    void droppedRequestNotSentAgain();
    void idleConnectionDroppedAndReplaced_data();
    void idleConnectionDroppedAndReplaced();
    void goawayNeverSendsAStreamTwice();
    void peerClosingAtOnceIsLearned();
    void unprocessedStreamsGoOnceMore_data();
    void unprocessedStreamsGoOnceMore();
    void noWaitAfterAGoaway();
    void firstSectionOpenFindsItsConnections_data();
    void firstSectionOpenFindsItsConnections();
};

namespace {

void protocols()
{
    QTest::addColumn<bool>("http2");
    QTest::newRow("HTTP/1.1") << false;
    QTest::newRow("h2") << true;
}

QSet<int> connectionsOf(const QList<NghttpxFront::Served> &served)
{
    QSet<int> ports;
    for (const auto &s : served)
        ports << s.clientPort;
    return ports;
}

// The form engine with its server behind nghttpx (HTTP/2 offered, or
// HTTP/1.1 only; options as nghttpx takes them), the session addressed to
// the front.
struct FrontedEngine {
    explicit FrontedEngine(bool http2, QStringList options = {})
        : front(f.remote.server.port(), http2, std::move(options))
    {}
    FormModel &model() { return f.model(); }
    // The session's client asks for the notification list: a connection is kept.
    QCoro::Task<> talk() { return f.model().notifications().handleNotification(QStringLiteral("list")); }

    EngineFixture f;
    NghttpxFront front;
};

// A fake server behind nghttpx over HTTP/2 (options as nghttpx takes them)
// that answers "{}" to every path, and a client that has a connection to it.
struct FrontedServer {
    explicit FrontedServer(QStringList options) : front(server.port(), true, std::move(options))
    {
        server.onPrefix("", "/", [](const RecordedRequest &) { return FakeReply::json("{}"); });
    }
    QUrl url(const QByteArray &path) const { return requestUrl(front.baseUrl(), path); }

    FakeServer server;
    const bool serving = server.start();
    NghttpxFront front;
    const HttpClient client = plainHttpClient();
};

// Starts the front of a FrontedEngine or FrontedServer.
#define START_FRONT(fixture)                                                                                           \
    do {                                                                                                               \
        QString why_;                                                                                                  \
        QVERIFY2((fixture).front.start(&why_), qPrintable(why_));                                                      \
    } while (false)
// Starts the front of a FrontedEngine and addresses the session to it.
#define START_ENGINE_FRONT(fixture)                                                                                    \
    do {                                                                                                               \
        START_FRONT(fixture);                                                                                          \
        (fixture).model().session().url = (fixture).front.baseUrl();                                                   \
    } while (false)

// Runs the event loop until ms passed: an idle session.
void idleFor(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(qMax<qint64>(1, deadline.remainingTime())));
}

} // namespace

void TestKeptConnections::sectionOpenAndEventShareTheConnection_data() { protocols(); }

// A section open (SetActiveSection beside GetSectionTools, then
// GetSectionForm) and an element event on a client that has already talked
// to the server: over HTTP/2 all go on its one connection; over HTTP/1.1 the
// two requests that run side by side take two, and nothing opens a third.
void TestKeptConnections::sectionOpenAndEventShareTheConnection()
{
    QFETCH(bool, http2);
    FrontedEngine e(http2);
    START_ENGINE_FRONT(e);
    auto &[f, front] = e;
    f.remote.queue("/mobile~forms/GetSectionForm", R"({"Form":)" + formObject(labelEntry("L1")) + '}');
    FormModel &m = e.model();
    QVERIFY2(finishWithin(e.talk()), "did not end");
    QVERIFY(front.waitServed(1));
    QVERIFY2(finishWithin(m.sections().getSectionForm(QStringLiteral("S"), false)), "did not end");
    QCOMPARE(namesOf(m.sections().sectionWidgets), names({"label:L1"}));
    QVERIFY2(finishWithin(m.sections().elementEvent(QStringLiteral("B"), QStringLiteral("S"), QStringLiteral("0"),
                                                    FLabel(), QStringLiteral("2"), std::nullopt, nullptr)),
             "did not end");
    QVERIFY(front.waitServed(5));
    const QList<NghttpxFront::Served> served = front.served();
    QCOMPARE(served.size(), 5);
    for (const auto &s : served)
        QCOMPARE(s.protocol, http2 ? QByteArray("h2") : QByteArray("http/1.1"));
    QVERIFY(connectionsOf(served).size() <= (http2 ? 1 : 2));
    QVERIFY(connectionsOf(served).contains(served.first().clientPort));
    QCOMPARE(f.remote.server.requests().size(), 5);
}

void TestKeptConnections::droppedRequestNotSentAgain_data() { protocols(); }

// The server takes a request on a kept connection and drops it: the request
// is not sent again, on either protocol, and the failure is what the user sees.
void TestKeptConnections::droppedRequestNotSentAgain()
{
    QFETCH(bool, http2);
    FrontedEngine e(http2);
    START_ENGINE_FRONT(e);
    auto &[f, front] = e;
    FormModel &m = e.model();
    QVERIFY2(finishWithin(e.talk()), "did not end");
    f.remote.server.setDropConnections(true);
    QVERIFY2(finishWithin(m.sections().elementEvent(QStringLiteral("B"), QStringLiteral("S"), QStringLiteral("0"),
                                                    FLabel(), QStringLiteral("2"), std::nullopt, nullptr)),
             "did not end");
    QTRY_VERIFY(!f.busy());
    QCOMPARE(f.remote.to("/mobile~forms/ElementEvent").size(), 1);
    // The front answers for the server that dropped it (502).
    QVERIFY(front.waitServed(2));
    QCOMPARE(front.served().at(1).status, 502);
    QVERIFY(!m.session().lastReply().isEmpty());
    // Whatever was sent again would have reached the server by the next request.
    f.remote.server.setDropConnections(false);
    QVERIFY2(finishWithin(e.talk()), "did not end");
    QCOMPARE(f.remote.to("/mobile~forms/ElementEvent").size(), 1);
    QCOMPARE(f.remote.server.requests().size(), 3);
}

void TestKeptConnections::idleConnectionDroppedAndReplaced_data() { protocols(); }

// After the idle limit (HTTP/1.1: its own; HTTP/2: the cap, the server
// keeping it longer) the client has dropped its connection; the next request
// opens a new one, is sent once and succeeds.
void TestKeptConnections::idleConnectionDroppedAndReplaced()
{
    QFETCH(bool, http2);
    setIdleConnectionLimitForTests(std::chrono::milliseconds(200));
    setHttp2IdleCapForTests(std::chrono::milliseconds(200));
    FrontedEngine e(http2);
    START_ENGINE_FRONT(e);
    auto &[f, front] = e;
    QVERIFY2(finishWithin(e.talk()), "did not end");
    QVERIFY2(finishWithin(e.talk()), "did not end");
    QVERIFY(front.waitServed(2));
    QCOMPARE(connectionsOf(front.served()).size(), 1);
    // Another request after the limit passed: the client then had no connection.
    QTest::qWait(500);
    QVERIFY2(finishWithin(e.talk()), "did not end");
    QVERIFY(front.waitServed(3));
    QCOMPARE(connectionsOf(front.served()).size(), 2);
    QCOMPARE(f.remote.server.requests().size(), 3);
    for (const auto &s : front.served())
        QCOMPARE(s.status, 200);
}

// nghttpx ends a connection after two streams with GOAWAY while more are
// under way on it. Qt 6.4 answers the streams the server processed and
// reports nothing for those above the last stream id: they end by the
// silence time-out, and it may send a later one on that connection too. No
// request reaches the server twice, each one answered reached it exactly
// once, and after a request that heard nothing the next one succeeds.
void TestKeptConnections::goawayNeverSendsAStreamTwice()
{
    setReplyTimeoutForTests(std::chrono::milliseconds(1500));
    FrontedServer fronted({QStringLiteral("--frontend-max-requests=2")});
    QVERIFY(fronted.serving);
    START_FRONT(fronted);
    auto &[server, serving, front, client] = fronted;
    server.setDelay(50);
    // The connection is up before the burst, so all four go on it at once.
    AWAIT_RESULT(warm, httpSend(client, "GET", requestUrl(front.baseUrl(), "/warm"), {}));
    QVERIFY2(warm.replied, qPrintable(warm.error));
    std::vector<QCoro::Task<HttpResult>> burst;
    for (int i = 1; i <= 4; ++i)
        burst.push_back(httpSend(client, "GET", requestUrl(front.baseUrl(), "/r" + QByteArray::number(i)), {}));
    int answered = 0;
    for (int i = 1; i <= 4; ++i) {
        const std::optional<HttpResult> r = finishWithin(std::move(burst[size_t(i - 1)]));
        QVERIFY2(r, "did not end");
        const int arrived = int(server.requestsTo("/r" + QByteArray::number(i)).size());
        QVERIFY2(arrived <= 1, qPrintable(QString::number(arrived)));
        if (r->replied) {
            ++answered;
            QCOMPARE(r->status, 200);
            QCOMPARE(arrived, 1);
        } else {
            QVERIFY2(r->error.contains(u"не ответил") || r->error.contains(u"прервано"), qPrintable(r->error));
        }
    }
    QVERIFY(answered >= 1);
    // A request after the GOAWAY: Qt 6.4 may put it on the connection that
    // is going away, where it is never answered and ends by the time-out,
    // unsent; the request after that goes on a new connection and succeeds.
    AWAIT_RESULT(after, httpSend(client, "GET", requestUrl(front.baseUrl(), "/after"), {}));
    if (!after.replied) {
        QVERIFY2(after.error.contains(u"не ответил"), qPrintable(after.error));
        QCOMPARE(server.requestsTo("/after").size(), 0);
        AWAIT_RESULT(again, httpSend(client, "GET", requestUrl(front.baseUrl(), "/after"), {}));
        QVERIFY2(again.replied, qPrintable(again.error));
    }
    QCOMPARE(server.requestsTo("/after").size(), 1);
}

// A peer that closes every connection soon after its answer without saying
// so (200 ms later, 50 ms away), with the client's own idle limit: once a
// request found its kept connection closed, the road is known to close, and
// a click 150 ms after an answer (on a kept connection it would be written
// as the close comes) goes on a connection of its own. None fails, none
// arrives twice.
void TestKeptConnections::peerClosingAtOnceIsLearned()
{
    FakeServer server;
    QVERIFY(server.start());
    server.setIdleClose(200);
    server.onPrefix("", "/", [](const RecordedRequest &) { return FakeReply::json("{}"); });
    DelayRelay relay(server.port(), 50);
    QVERIFY(relay.start());
    const HttpClient client = plainHttpClient();
    const QUrl url = requestUrl(QStringLiteral("http://127.0.0.1:%1").arg(relay.port()), "/mobile~forms/ElementEvent");
    AWAIT_RESULT(first, httpSend(client, "GET", url, {}));
    QVERIFY2(first.replied, qPrintable(first.error));
    // Found closed: Qt opens another connection for it.
    idleFor(400);
    AWAIT_RESULT(second, httpSend(client, "GET", url, {}));
    QVERIFY2(second.replied, qPrintable(second.error));
    for (int i = 0; i < 4; ++i) {
        idleFor(150);
        AWAIT_RESULT(click, httpSend(client, "GET", url, {}));
        QVERIFY2(click.replied, qPrintable(QStringLiteral("click %1: ").arg(i) + click.error));
    }
    QCOMPARE(server.requests().size(), 6);
}

void TestKeptConnections::unprocessedStreamsGoOnceMore_data()
{
    QTest::addColumn<QStringList>("options");
    // One stream at a time: the requests a new connection carries before
    // the server's settings came are refused (REFUSED_STREAM) but the first.
    QTest::newRow("one stream a connection") << QStringList{"--frontend-http2-max-concurrent-streams=1"};
    // A GOAWAY after two requests, while the others are queued or under way.
    QTest::newRow("two requests a connection") << QStringList{"--frontend-max-requests=2"};
    QTest::newRow("both") << QStringList{"--frontend-http2-max-concurrent-streams=1", "--frontend-max-requests=2"};
}

// Section opens (SetActiveSection beside GetSectionTools, then
// GetSectionForm) on fresh sessions, then five resume answers at once: the
// requests the server refused or never saw go once more, each on a
// connection of its own, so every one of them reaches the server exactly
// once and is answered.
void TestKeptConnections::unprocessedStreamsGoOnceMore()
{
    QFETCH(QStringList, options);
    FrontedEngine e(true, options);
    START_ENGINE_FRONT(e);
    auto &[f, front] = e;
    const int opens = 3;
    for (int i = 0; i < opens; ++i)
        f.remote.queue("/mobile~forms/GetSectionForm", R"({"Form":)" + formObject(labelEntry("L1")) + '}');
    FormModel &m = e.model();
    for (int i = 1; i <= opens; ++i) {
        // A new client: its first requests go out before the server's settings.
        m.session().http = plainHttpClient();
        QVERIFY2(finishWithin(m.sections().getSectionForm(QStringLiteral("S%1").arg(i), false)), "did not end");
        QCOMPARE(namesOf(m.sections().sectionWidgets), names({"label:L1"}));
        QTRY_COMPARE(f.remote.to("/mobile~project/SetActiveSection").size(), i);
        QTRY_VERIFY(!f.busy());
    }
    QCOMPARE(f.remote.to("/mobile~tools/GetSectionTools").size(), opens);
    QCOMPARE(f.remote.to("/mobile~forms/GetSectionForm").size(), opens);
    // SetActiveSection's answer was taken: it is the last reply unless the
    // form came after it.
    const HttpClient client = m.session().http;
    std::vector<QCoro::Task<HttpResult>> answers;
    for (int i = 1; i <= 5; ++i)
        answers.push_back(
            httpSend(client, "POST",
                     requestUrl(front.baseUrl(), "/mobile~project/ResumeRequest?n=" + QByteArray::number(i)), {},
                     "{\"Result\":\"" + QByteArray::number(i) + "\"}"));
    for (int i = 1; i <= 5; ++i) {
        const std::optional<HttpResult> r = finishWithin(std::move(answers[size_t(i - 1)]));
        QVERIFY2(r, "did not end");
        QVERIFY2(r->replied, qPrintable(QStringLiteral("answer %1: ").arg(i) + r->error));
    }
    const QList<RecordedRequest> resumed = f.remote.to("/mobile~project/ResumeRequest");
    QCOMPARE(resumed.size(), 5);
    QSet<QByteArray> bodies;
    for (const RecordedRequest &r : resumed)
        bodies << r.body;
    QCOMPARE(bodies.size(), 5);
    QCOMPARE(f.remote.server.requests().size(), 3 * opens + 5);
}

// nghttpx carries one stream at a time and ends a connection after two
// requests: its GOAWAY comes as the second, slow one reaches it, while a
// third waits its turn in Qt, which fails it as never started; the
// connection stays until the slow one is answered. The third goes once more
// on a connection of its own, and the request after it goes on a fresh one
// at once: both are answered while the slow one still runs, with an unsent
// limit far longer than the slow answer takes, and each reaches the server
// once.
void TestKeptConnections::noWaitAfterAGoaway()
{
    setUnsentLimitForTests(std::chrono::seconds(30));
    FrontedServer fronted(
        {QStringLiteral("--frontend-http2-max-concurrent-streams=1"), QStringLiteral("--frontend-max-requests=2")});
    QVERIFY(fronted.serving);
    auto &[server, serving, front, client] = fronted;
    server.on("", "/slow", [](const RecordedRequest &) {
        FakeReply r = FakeReply::json("{\"slow\":1}");
        r.delayMs = 4000;
        return r;
    });
    START_FRONT(fronted);
    AWAIT_RESULT(warm, httpSend(client, "GET", requestUrl(front.baseUrl(), "/warm"), {}));
    QVERIFY2(warm.replied, qPrintable(warm.error));
    auto slowEnded = std::make_shared<bool>(false);
    auto slowResult = std::make_shared<HttpResult>();
    auto slow = [](HttpClient c, QUrl url, std::shared_ptr<bool> ended,
                   std::shared_ptr<HttpResult> out) -> QCoro::Task<> {
        const QByteArray method = "GET";
        const HttpHeaders headers;
        HttpResult got = co_await httpSend(c, method, url, headers);
        *out = std::move(got);
        *ended = true;
    }(client, requestUrl(front.baseUrl(), "/slow"), slowEnded, slowResult);
    for (const QByteArray &path : {QByteArray("/queued"), QByteArray("/after")}) {
        AWAIT_RESULT(r, httpSend(client, "POST", requestUrl(front.baseUrl(), path), {}, "{}"));
        QVERIFY2(r.replied, qPrintable(path + ": " + r.error.toUtf8()));
        QVERIFY2(!*slowEnded, qPrintable(path + " waited for the slow answer"));
        QCOMPARE(server.requestsTo(path).size(), 1);
    }
    QVERIFY(QTest::qWaitFor([&] { return *slowEnded; }, 10000));
    QVERIFY2(slowResult->replied, qPrintable(slowResult->error));
    QCOMPARE(server.requestsTo("/slow").size(), 1);
    QCOMPARE(server.requests().size(), 4);
}

void TestKeptConnections::firstSectionOpenFindsItsConnections_data() { protocols(); }

// The session's client, after its first answer, keeps what a section open
// needs: over HTTP/1.1 a second connection for the two requests it runs
// side by side (SetActiveSection beside GetSectionTools) is opened at once,
// with nothing sent on it; over HTTP/2 one is all. The first open then
// opens none, in the order of its requests.
void TestKeptConnections::firstSectionOpenFindsItsConnections()
{
    QFETCH(bool, http2);
    FrontedEngine e(http2);
    START_FRONT(e);
    auto &[f, front] = e;
    DelayRelay relay(quint16(front.baseUrl().section(u':', -1).toInt()), 25);
    QVERIFY(relay.start());
    f.remote.queue("/mobile~forms/GetSectionForm", R"({"Form":)" + formObject(labelEntry("L1")) + '}');
    FormModel &m = f.model();
    m.session().url = QStringLiteral("https://127.0.0.1:%1").arg(relay.port());
    m.session().http = httpClient(ProxyData());
    QVERIFY2(finishWithin(e.talk()), "did not end");
    const int kept = http2 ? 1 : 2;
    QTRY_COMPARE(relay.connections(), kept);
    idleFor(300);
    QCOMPARE(f.remote.server.requests().size(), 1);
    QVERIFY2(finishWithin(m.sections().getSectionForm(QStringLiteral("S"), false)), "did not end");
    QCOMPARE(namesOf(m.sections().sectionWidgets), names({"label:L1"}));
    QTRY_COMPARE(f.remote.to("/mobile~project/SetActiveSection").size(), 1);
    QCOMPARE(relay.connections(), kept);
    QList<QByteArray> paths;
    for (const RecordedRequest &r : f.remote.server.requests())
        paths << r.path;
    QCOMPARE(paths.size(), 4);
    QVERIFY(paths.indexOf("/mobile~tools/GetSectionTools") < paths.indexOf("/mobile~forms/GetSectionForm"));
}

QTEST_MAIN(TestKeptConnections)
#include "tst_kept_connections.moc"
