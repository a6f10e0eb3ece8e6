// The road every form-engine request takes: sent once, never redirected,
// header values checked, the status not examined, bodies in member order.

// Test data is written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QSslConfiguration>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <QCoroTask>

#include "engine_fixture.h"
#include "models/http_factory/host_name_check.h"
#include "models/http_factory/connection_keeper.h"
#include "models/http_factory/http_send.h"
#include "models/no_reply_text.h"
#include "session/session_fixture.h"
#include "support/bounded_wait.h"
#include "support/stream_server.h"
#include "support/test_certificates.h"


class TestRequestRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initTestEnvironment();
        FakeServer::trustTestCertificate();
    }
    void cleanup()
    {
        setReplyTimeoutForTests(std::chrono::milliseconds(0));
        setMaxReplyBytesForTests(0);
        setIdleConnectionLimitForTests(std::chrono::milliseconds(0));
    }
    void droppedConnectionSendsNothingTwice_data();
    void droppedConnectionSendsNothingTwice();
    void reusedConnectionDroppedByTheServer();
    void peerClosesAfterEveryAnswer();
    void requestsShareOneKeptConnection_data();
    void requestsShareOneKeptConnection();
    void idleConnectionDroppedByTheClient_data();
    void idleConnectionDroppedByTheClient();
    void connectionClosedWhileIdleNotUsedAgain();
    void serverCloseOfAKeptConnectionNamed();
    void keptAsLongAsTheServerKeepsIt();
    void silentServerFailsAfterTheTimeout_data();
    void silentServerFailsAfterTheTimeout();
    void tricklingPeerAgainstTheSilence_data();
    void tricklingPeerAgainstTheSilence();
    void unsizedFloodHeldToItsLimit_data();
    void unsizedFloodHeldToItsLimit();
    void oversizedReplyRefused_data();
    void oversizedReplyRefused();
    void replyReadAsItArrives_data();
    void replyReadAsItArrives();
    void cancelledRequestsEnd();
    void requestEndedAsItsErrorIsTold();
    void refusedCertificateNamed_data();
    void refusedCertificateNamed();
    void subjectAltNameRulesTheHost_data();
    void subjectAltNameRulesTheHost();
    void hostNamesMatched_data();
    void hostNamesMatched();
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

// Sends a GET and keeps nothing of it but the result: its task is let go,
// so its frame (and with it the client) ends as the request does.
QCoro::Task<> askAndLetGo(HttpClient client, QUrl url, HttpCancelPtr token,
                          std::shared_ptr<std::optional<HttpResult>> out)
{
    const QByteArray method = "GET";
    const HttpHeaders none;
    const QByteArray noBody;
    *out = co_await httpSend(std::move(client), method, url, none, noBody, token);
}

QCoro::Task<> elementEvent(FormModel &m) { return labelTapped(m, QStringLiteral("B"), QStringLiteral("S")); }

} // namespace

void TestRequestRoad::droppedConnectionSendsNothingTwice_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<Send>("send");
    QTest::newRow("element event (GET)") << QByteArray("/mobile~forms/ElementEvent") << Send(elementEvent);
    QTest::newRow("close query (GET)") << QByteArray("/mobile~forms/CloseQuery") << Send([](FormModel &m) {
        return m.modals().closeQuery(QStringLiteral("1"), nullptr);
    });
    QTest::newRow("program start (GET)") << QByteArray("/mobile~programs/execABLProgram") << Send([](FormModel &m) {
        return m.modals().execABLProg(nullptr, QStringLiteral("7"));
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
        return m.notifications().handleNotification(QStringLiteral("list"));
    });
}

// The connection closes after the request arrived, before any answer.
void TestRequestRoad::droppedConnectionSendsNothingTwice()
{
    QFETCH(QByteArray, path);
    QFETCH(Send, send);
    EngineFixture f;
    f.remote.server.setDropConnections(true);
    QVERIFY2(finishWithin(send(f.model())), "did not end");
    // Anything sent again would have arrived before the failure was reported.
    QCoreApplication::processEvents();
    QCOMPARE(f.remote.server.requests().size(), 1);
    QCOMPARE(f.remote.server.requests().at(0).path, path);
    QVERIFY(!f.model().session().lastReply().isEmpty());
    QTRY_VERIFY(!f.busy());
}

// A kept connection that the server drops unread: the request on it fails
// once, saying so, and is never sent again (GET or POST); the road is then
// known to drop what it keeps, and every later request goes on a connection
// of its own and arrives once.
void TestRequestRoad::reusedConnectionDroppedByTheServer()
{
    EngineFixture f;
    f.remote.server.setDropReusedConnections(true);
    FormModel &m = f.model();
    QVERIFY2(finishWithin(elementEvent(m)), "did not end");
    QCOMPARE(m.session().lastReply(), QStringLiteral("{}"));
    QVERIFY2(finishWithin(m.emptyRequest(nullptr, QStringLiteral("R"))), "did not end");
    QTRY_VERIFY(!f.busy());
    QCOMPARE(m.session().lastReply(), QStringLiteral("Соединение прервано до ответа сервера"));
    for (int i = 2; i <= 4; ++i) {
        QVERIFY2(finishWithin(elementEvent(m)), "did not end");
        QCOMPARE(f.remote.to("/mobile~forms/ElementEvent").size(), i);
        QCOMPARE(m.session().lastReply(), QStringLiteral("{}"));
        QVERIFY2(finishWithin(m.emptyRequest(nullptr, QStringLiteral("R"))), "did not end");
        QTRY_COMPARE(f.remote.to("/mobile~project/ResumeRequest").size(), i - 1);
        QTRY_VERIFY(!f.busy());
        QCOMPARE(m.session().lastReply(), QStringLiteral("{}"));
    }
    QCOMPARE(f.remote.server.requests().size(), 7);
}

// A peer that closes its side after every answer while it claims keep-alive
// (as a proxy may): no request arrives twice; at most the first one written
// on a connection the peer was closing fails, and once the road is known to
// close, every request of a busy session arrives once and none fails.
void TestRequestRoad::peerClosesAfterEveryAnswer()
{
    EngineFixture f;
    f.remote.server.setCloseAfterAnswer(true);
    FormModel &m = f.model();
    const int rounds = 15;
    int failed = 0;
    for (int i = 1; i <= rounds; ++i) {
        QVERIFY2(finishWithin(elementEvent(m)), "did not end");
        failed += m.session().lastReply() != u"{}";
        QVERIFY2(finishWithin(m.emptyRequest(nullptr, QStringLiteral("R"))), "did not end");
        QTRY_VERIFY(!f.busy());
        failed += m.session().lastReply() != u"{}";
        QVERIFY2(finishWithin(m.notifications().handleNotification(QStringLiteral("list"))), "did not end");
    }
    QVERIFY2(failed <= 1, qPrintable(QString::number(failed)));
    QCOMPARE(f.remote.server.requests().size(), 3 * rounds - failed);
    QCOMPARE(f.remote.to("/mobile~audit/HandleNotifications").size(), rounds);
}

void TestRequestRoad::requestsShareOneKeptConnection_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("http") << false;
    QTest::newRow("https, a certificate the client trusts") << true;
}

// The session's client keeps its connection: GET and POST requests one after
// the other go on the one connection, and none asks for it to be closed. The
// read-ahead bound that goes with each reply leaves the connection kept: set
// at the wrong moment for a POST, Qt closed it after one answer in a few,
// which forty rounds show.
void TestRequestRoad::requestsShareOneKeptConnection()
{
    QFETCH(bool, tls);
    FakeServer server;
    QVERIFY(tls ? server.startTls() : server.start());
    server.onPrefix("", "/", [](const RecordedRequest &) { return FakeReply::json("{}"); });
    const HttpClient client = plainHttpClient();
    const int rounds = 40;
    for (int i = 1; i <= rounds; ++i) {
        AWAIT_RESULT(got, httpSend(client, "GET", requestUrl(server.baseUrl(), "/mobile~forms/ElementEvent"), {}));
        QVERIFY2(got.replied, qPrintable(got.error));
        AWAIT_RESULT(posted, httpSend(client, "POST", requestUrl(server.baseUrl(), "/mobile~project/ResumeRequest"), {},
                                      "{\"Result\":\"1\"}"));
        QVERIFY2(posted.replied, qPrintable(posted.error));
    }
    QCOMPARE(server.requests().size(), 2 * rounds);
    QCOMPARE(server.connectionsServed(), 1);
    QCOMPARE(server.connectionsClosedByClient(), 0);
    for (const RecordedRequest &r : server.requests())
        QVERIFY(!r.header("Connection").toLower().contains("close"));
}

void TestRequestRoad::idleConnectionDroppedByTheClient_data()
{
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<QByteArray>("keepAlive");
    QTest::addColumn<int>("withinMs");
    QTest::newRow("its own idle limit") << 300 << QByteArray() << 5000;
    QTest::newRow("below the server's announced time-out") << 60000 << QByteArray("timeout=1, max=100") << 1000;
}

// An idle connection is closed by the client before a server would close it,
// and the next request opens a new one and succeeds.
void TestRequestRoad::idleConnectionDroppedByTheClient()
{
    QFETCH(int, limitMs);
    QFETCH(QByteArray, keepAlive);
    QFETCH(int, withinMs);
    setIdleConnectionLimitForTests(std::chrono::milliseconds(limitMs));
    FakeServer server;
    QVERIFY(server.start());
    FakeReply answer = FakeReply::json("{}");
    if (!keepAlive.isEmpty())
        answer.headers = {{"Keep-Alive", keepAlive}};
    server.onPrefix("", "/", [answer](const RecordedRequest &) { return answer; });
    const HttpClient client = plainHttpClient();
    const QUrl url = requestUrl(server.baseUrl(), "/mobile~forms/ElementEvent");
    AWAIT_RESULT(first, httpSend(client, "GET", url, {}));
    QVERIFY2(first.replied, qPrintable(first.error));
    QTRY_COMPARE_WITH_TIMEOUT(server.connectionsClosedByClient(), 1, withinMs);
    AWAIT_RESULT(second, httpSend(client, "GET", url, {}));
    QVERIFY2(second.replied, qPrintable(second.error));
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.connectionsServed(), 2);
    QCOMPARE(server.connectionsClosedByServer(), 0);
}

// A kept connection that the server closed while it was idle is not used
// again: the next request is sent once, on a new connection, and succeeds.
void TestRequestRoad::connectionClosedWhileIdleNotUsedAgain()
{
    FakeServer server;
    QVERIFY(server.start());
    server.setIdleClose(200);
    server.onPrefix("", "/", [](const RecordedRequest &) { return FakeReply::json("{}"); });
    const HttpClient client = plainHttpClient();
    const QUrl url = requestUrl(server.baseUrl(), "/mobile~project/ResumeRequest");
    for (int i = 1; i <= 3; ++i) {
        AWAIT_RESULT(posted, httpSend(client, "POST", url, {}, "{}"));
        QVERIFY2(posted.replied, qPrintable(posted.error));
        QCOMPARE(server.requests().size(), i);
        // Each connection closed before the next request (the first by the server, as idle).
        if (i == 1)
            QTRY_COMPARE(server.connectionsClosedByServer(), 1);
        QTRY_COMPARE(server.connectionsClosedByServer() + server.connectionsClosedByClient(), i);
    }
    QCOMPARE(server.connectionsServed(), 3);
}

// A request written on a kept connection that the server drops as it
// arrives fails (never sent again), named as the server's close, not as the
// user's line.
void TestRequestRoad::serverCloseOfAKeptConnectionNamed()
{
    FakeServer server;
    QVERIFY(server.start());
    server.setDropReusedConnections(true);
    server.onPrefix("", "/", [](const RecordedRequest &) { return FakeReply::json("{}"); });
    const HttpClient client = plainHttpClient();
    const QUrl url = requestUrl(server.baseUrl(), "/mobile~forms/ElementEvent");
    AWAIT_RESULT(first, httpSend(client, "GET", url, {}));
    QVERIFY2(first.replied, qPrintable(first.error));
    AWAIT_RESULT(second, httpSend(client, "GET", url, {}));
    QVERIFY(!second.replied);
    QCOMPARE(second.failure, HttpFailure::ClosedByServer);
    QVERIFY2(noReplyText(second).contains(u"закрыто сервером"), qPrintable(noReplyText(second)));
    QCOMPARE(server.requests().size(), 1);
}

// A server that keeps idle connections 5 s and says nothing of it: a request
// 4.5 s after the last goes on the kept connection. The server's close of
// the idle connection is seen as it comes and teaches its time: the next
// request goes on a new connection and succeeds, and from then on the
// client closes its idle connection before the server would.
void TestRequestRoad::keptAsLongAsTheServerKeepsIt()
{
    FakeServer server;
    QVERIFY(server.start());
    server.setIdleClose(5000);
    server.onPrefix("", "/", [](const RecordedRequest &) { return FakeReply::json("{}"); });
    const HttpClient client = plainHttpClient();
    const QUrl url = requestUrl(server.baseUrl(), "/mobile~forms/ElementEvent");
    AWAIT_RESULT(first, httpSend(client, "GET", url, {}));
    QVERIFY2(first.replied, qPrintable(first.error));
    QTest::qWait(4500);
    AWAIT_RESULT(kept, httpSend(client, "GET", url, {}));
    QVERIFY2(kept.replied, qPrintable(kept.error));
    QCOMPARE(server.connectionsServed(), 1);
    // Idle past the server's time: it closes the connection, and the client
    // sees the close before anything is sent.
    QTRY_COMPARE_WITH_TIMEOUT(server.connectionsClosedByServer(), 1, 10000);
    const ConnectionKeeper *keeper = ConnectionKeeper::of(client.get());
    QTRY_VERIFY_WITH_TIMEOUT(!keeper->keptIdle(), 2000);
    AWAIT_RESULT(after, httpSend(client, "GET", url, {}));
    QVERIFY2(after.replied, qPrintable(after.error));
    QCOMPARE(server.connectionsServed(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(server.connectionsClosedByClient(), 1, 4900);
    QCOMPARE(server.connectionsClosedByServer(), 1);
    QCOMPARE(server.requests().size(), 3);
}

void TestRequestRoad::silentServerFailsAfterTheTimeout_data() { droppedConnectionSendsNothingTwice_data(); }

// A server that takes the request and never answers: the request fails as a
// dropped connection does, the busy flag comes down, nothing is sent again.
void TestRequestRoad::silentServerFailsAfterTheTimeout()
{
    QFETCH(QByteArray, path);
    QFETCH(Send, send);
    setReplyTimeoutForTests(std::chrono::milliseconds(300));
    EngineFixture f;
    f.remote.server.setNeverAnswer(true);
    QVERIFY2(finishWithin(send(f.model())), "did not end");
    QCOMPARE(f.remote.server.requests().size(), 1);
    QCOMPARE(f.remote.server.requests().at(0).path, path);
    QTRY_VERIFY(!f.busy());
    QVERIFY2(f.model().session().lastReply().contains(u"не ответил"), qPrintable(f.model().session().lastReply()));
}

void TestRequestRoad::tricklingPeerAgainstTheSilence_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("piece");
    QTest::addColumn<int>("everyMs");
    QTest::addColumn<bool>("taken");
    // The time-out is 400 ms: a byte every 130 ms restarted it for ever; 2 KB
    // every 100 ms is a download that lasts twice the time-out.
    QTest::newRow("a byte now and then is silence") << 35 << 1 << 130 << false;
    QTest::newRow("a steady download outlasts the time-out") << 16384 << 2048 << 100 << true;
}

// The silence is measured in bytes that move: a peer that keeps a request
// alive with a trickle fails as a silent one, a download that keeps
// arriving is never cut however long it takes.
void TestRequestRoad::tricklingPeerAgainstTheSilence()
{
    QFETCH(int, size);
    QFETCH(int, piece);
    QFETCH(int, everyMs);
    QFETCH(bool, taken);
    setReplyTimeoutForTests(std::chrono::milliseconds(400));
    FakeServer server;
    QVERIFY(server.start());
    FakeReply slow = FakeReply::json(QByteArray(size, 'x'));
    slow.trickleBytes = piece;
    slow.trickleEveryMs = everyMs;
    server.on("GET", "/mobile~forms/ElementEvent", slow);
    AWAIT_RESULT(r, httpSend(plainHttpClient(), "GET", requestUrl(server.baseUrl(), "/mobile~forms/ElementEvent"), {}));
    QCOMPARE(r.replied, taken);
    if (taken)
        QCOMPARE(r.body, QByteArray(size, 'x'));
    else
        QVERIFY2(r.error.contains(u"не ответил"), qPrintable(r.error));
    QCOMPARE(server.requests().size(), 1);
}

// The process's peak resident memory since the last reset, in bytes (0 when
// the system does not tell).
static qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

static bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

void TestRequestRoad::unsizedFloodHeldToItsLimit_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("GET") << QByteArray("GET") << QByteArray();
    // A resume answer: its reply is the next command and may carry a file.
    QTest::newRow("POST with a body") << QByteArray("POST") << QByteArray("{\"Result\":\"1\"}");
}

// A reply without a length that comes faster than the UI thread counts it
// (a thread busy 50 ms at a time, as with a page being laid out): the
// network thread reads only a little ahead of the count, so the client holds
// little more than the limit when it refuses the rest, whether the request
// carried a body or not.
void TestRequestRoad::unsizedFloodHeldToItsLimit()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    const qint64 limit = qint64(8) << 20;
    setMaxReplyBytesForTests(limit);
    StreamServer flood(qint64(1) << 30);
    QVERIFY(flood.start());
    if (!resetPeakResident())
        QSKIP("the peak resident memory cannot be reset here");
    const qint64 before = peakResidentBytes();
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, [] { QThread::msleep(50); });
    busy.start(0);
    AWAIT_RESULT(r, httpSend(plainHttpClient(), method, requestUrl(flood.baseUrl(), "/mobile~project/ResumeRequest"),
                             {}, body));
    busy.stop();
    QVERIFY(!r.replied);
    QVERIFY2(r.error.contains(u"МБ"), qPrintable(r.error));
    QTRY_VERIFY(flood.connectionEnded());
    const qint64 grown = peakResidentBytes() - before;
    const QString seen = QString::number(grown >> 20) + QStringLiteral(" MB more at the peak, ") +
                         QString::number(flood.bytesWritten() >> 20) + QStringLiteral(" MB sent");
    // What the client took: the limit, the read-ahead and what the two
    // sockets' kernel buffers hold while the network thread waits.
    QVERIFY2(flood.bytesWritten() < limit + (qint64(24) << 20), qPrintable(seen));
#ifndef __SANITIZE_ADDRESS__
    // (AddressSanitizer keeps freed blocks and shadow memory: its peak says nothing here.)
    // The body is held once: a second copy of it at any moment (2x) fails,
    // while the read-ahead and the allocator's slack (1.0-1.5x measured) pass.
    // How close the peak comes to the limit is measured by bench_reply_memory.
    QVERIFY2(grown < 2 * limit, qPrintable(seen));
#endif
}

void TestRequestRoad::oversizedReplyRefused_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("unsized");
    QTest::addColumn<bool>("taken");
    QTest::newRow("at the limit") << 4096 << false << true;
    QTest::newRow("one byte over, with its length") << 4097 << false << false;
    QTest::newRow("at the limit, no length") << 4096 << true << true;
    QTest::newRow("over the limit, no length: counted as it comes") << 40000 << true << false;
}

void TestRequestRoad::oversizedReplyRefused()
{
    QFETCH(int, size);
    QFETCH(bool, unsized);
    QFETCH(bool, taken);
    setMaxReplyBytesForTests(4096);
    FakeServer server;
    QVERIFY(server.start());
    FakeReply big = FakeReply::json(QByteArray(size, 'x'));
    big.unsized = unsized;
    server.on("GET", "/mobile~forms/ElementEvent", big);
    AWAIT_RESULT(r, httpSend(plainHttpClient(), "GET", requestUrl(server.baseUrl(), "/mobile~forms/ElementEvent"), {}));
    QCOMPARE(r.replied, taken);
    if (taken) {
        QCOMPARE(r.body.size(), size);
    } else {
        QVERIFY(r.body.isEmpty());
        QVERIFY2(r.error.contains(u"МБ"), qPrintable(r.error));
        // The user is told why.
        QCOMPARE(r.failure, HttpFailure::TooLarge);
        QCOMPARE(noReplyText(r), r.error);
    }
    QCOMPARE(server.requests().size(), 1);
}

void TestRequestRoad::replyReadAsItArrives_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("unsized");
    QTest::newRow("small, with its length") << 2 << false;
    QTest::newRow("100 KB, no length") << 100000 << true;
}

// Each read takes what has arrived, never room for the whole limit: under a
// limit far beyond the memory there is, a reply is still taken whole.
void TestRequestRoad::replyReadAsItArrives()
{
    QFETCH(int, size);
    QFETCH(bool, unsized);
    setMaxReplyBytesForTests(qint64(1) << 40);
    FakeServer server;
    QVERIFY(server.start());
    FakeReply reply = FakeReply::json(QByteArray(size, 'x'));
    reply.unsized = unsized;
    server.on("GET", "/mobile~forms/ElementEvent", reply);
    AWAIT_RESULT(r, httpSend(plainHttpClient(), "GET", requestUrl(server.baseUrl(), "/mobile~forms/ElementEvent"), {}));
    QVERIFY2(r.replied, qPrintable(r.error));
    QCOMPARE(r.body, QByteArray(size, 'x'));
}

// A cancelled request ends at once; one cancelled before it starts is never sent.
void TestRequestRoad::cancelledRequestsEnd()
{
    FakeServer server;
    QVERIFY(server.start());
    server.setNeverAnswer(true);
    const HttpClient client = plainHttpClient();
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST")}) {
        auto token = std::make_shared<HttpCancel>();
        const QByteArray body = method == "POST" ? QByteArray("{}") : QByteArray();
        auto task = httpSend(client, method, requestUrl(server.baseUrl(), "/mobile~project/enter"), {}, body, token);
        QVERIFY(server.waitForRequests(method == "GET" ? 1 : 2));
        token->cancel();
        AWAIT_RESULT(r, std::move(task));
        QVERIFY(!r.replied);
        QCOMPARE(r.error, QStringLiteral("Запрос отменён"));
    }
    auto done = std::make_shared<HttpCancel>();
    done->cancel();
    AWAIT_RESULT(r, httpSend(client, "GET", requestUrl(server.baseUrl(), "/mobile~project/enter"), {}, {}, done));
    QVERIFY(!r.replied);
    QCOMPARE(server.requests().size(), 2);
}

// The user ends a request just as Qt tells its error, before the reply
// finished: the end finishes the reply inside Qt's abort(), which goes on
// using the reply after that. A caller that let its task go ends with the
// result, and the client (and the reply) with it: the result comes only once
// that call has returned, never inside it.
void TestRequestRoad::requestEndedAsItsErrorIsTold()
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    HttpClient client = plainHttpClient();
    const QPointer<QNetworkAccessManager> manager = client.get();
    auto token = std::make_shared<HttpCancel>();
    auto out = std::make_shared<std::optional<HttpResult>>();
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/mobile~forms/ElementEvent").arg(closedPort));
    {
        const QCoro::Task<> letGo = askAndLetGo(std::move(client), url, token, out);
    }
    const QList<QNetworkReply *> replies = manager->findChildren<QNetworkReply *>();
    QCOMPARE(replies.size(), 1);
    struct AtTheEnd {
        bool ended = false;
        bool clientThere = false;
        bool resultCame = false;
    };
    auto atTheEnd = std::make_shared<AtTheEnd>();
    QObject::connect(replies.first(), &QNetworkReply::errorOccurred, token.get(), [token, manager, out, atTheEnd] {
        token->cancel();
        atTheEnd->ended = true;
        atTheEnd->clientThere = bool(manager);
        atTheEnd->resultCame = out->has_value();
    });
    QTRY_VERIFY_WITH_TIMEOUT(out->has_value(), kStepBoundMs);
    QVERIFY(atTheEnd->ended);
    QVERIFY(atTheEnd->clientThere);
    QVERIFY(!atTheEnd->resultCame);
    QVERIFY(!(*out)->replied);
    QCOMPARE((*out)->error, QStringLiteral("Запрос отменён"));
    QCOMPARE((*out)->failure, HttpFailure::Cancelled);
    // The client went with the result.
    QTRY_VERIFY(!manager);
}

void TestRequestRoad::refusedCertificateNamed_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("cause");
    QTest::newRow("self-signed, not trusted")
        << false << QStringLiteral("127.0.0.1") << QStringLiteral("сертификат самоподписанный, ему нет доверия");
    QTest::newRow("trusted, issued for another address")
        << true << QStringLiteral("localhost") << QStringLiteral("сертификат выдан для другого адреса");
}

// A certificate the client refuses: nothing is sent, the failure names the
// certificate and its cause, and the region list says so instead of asking
// the user to check a connection that works.
void TestRequestRoad::refusedCertificateNamed()
{
    QFETCH(bool, trusted);
    QFETCH(QString, host);
    QFETCH(QString, cause);
    const QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    if (!trusted) {
        QSslConfiguration plain = trusting;
        plain.setCaCertificates(QSslConfiguration::systemCaCertificates());
        QSslConfiguration::setDefaultConfiguration(plain);
    }
    const auto restore = qScopeGuard([trusting] { QSslConfiguration::setDefaultConfiguration(trusting); });
    FakeServer tls;
    QVERIFY(tls.startTls());
    tls.onPrefix("", "/", [](const RecordedRequest &) { return FakeReply::json(R"({"regions":[]})"); });
    const QString base = QStringLiteral("https://") + host + u':' + QString::number(tls.port());
    const QString expected = QStringLiteral("Сертификат сервера не принят: ") + cause;

    AWAIT_RESULT(r, httpSend(plainHttpClient(), "GET", requestUrl(base, "/mobile~project/ping"), {}));
    QVERIFY(!r.replied);
    QCOMPARE(r.failure, HttpFailure::Certificate);
    QCOMPARE(r.error, expected);

    SessionFixture f;
    qputenv("LK_REGION_LIST_URL", (base + QStringLiteral("/regions.json")).toUtf8());
    const auto unset = qScopeGuard([] { qunsetenv("LK_REGION_LIST_URL"); });
    QVERIFY2(finishWithin(f.auth().requestGetHost(nullptr)), "did not end");
    QCOMPARE(f.dialogs, QStringList{QStringLiteral("Ошибка при загрузке списка регионов. ") + expected});
    QVERIFY(tls.requests().isEmpty());
}

void TestRequestRoad::subjectAltNameRulesTheHost_data()
{
    QTest::addColumn<QByteArray>("commonName");
    QTest::addColumn<QByteArray>("altNames");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("another host in the subjectAltName, this one in the common name")
        << QByteArray("localhost") << QByteArray("DNS:other.example") << QStringLiteral("localhost") << false;
    QTest::newRow("only an IP address in the subjectAltName, the name in the common name")
        << QByteArray("localhost") << QByteArray("IP:127.0.0.1") << QStringLiteral("localhost") << false;
    QTest::newRow("this host in the subjectAltName, another in the common name")
        << QByteArray("other.example") << QByteArray("DNS:other.example,DNS:localhost") << QStringLiteral("localhost")
        << true;
    QTest::newRow("this address in the subjectAltName")
        << QByteArray("other.example") << QByteArray("IP:127.0.0.1") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("no subjectAltName: the common name")
        << QByteArray("localhost") << QByteArray() << QStringLiteral("localhost") << true;
}

// Where the server's certificate has a subjectAltName, the host is matched
// against it alone (Qt 6.4 also takes the common name): a certificate for
// another host is refused as one, before anything is sent, on every request.
void TestRequestRoad::subjectAltNameRulesTheHost()
{
    QFETCH(QByteArray, commonName);
    QFETCH(QByteArray, altNames);
    QFETCH(QString, host);
    QFETCH(bool, accepted);
    QString why;
    const std::optional<IssuedCertificate> issued = issueTestCertificate(commonName, altNames, &why);
    QVERIFY2(issued, qPrintable(why));
    FakeServer tls;
    QVERIFY(tls.startTls(issued->certificatePem, issued->keyPem));
    tls.onPrefix("", "/", [](const RecordedRequest &) { return FakeReply::json("{}"); });
    const QString base = QStringLiteral("https://") + host + u':' + QString::number(tls.port());
    const HttpClient client = plainHttpClient();
    for (int i = 0; i < 2; ++i) {
        AWAIT_RESULT(r, httpSend(client, "POST", requestUrl(base, "/mobile~forms/ElementEvent"), {{"LicGUID", "G"}},
                                 "{}"));
        QCOMPARE(r.replied, accepted);
        if (accepted)
            continue;
        QCOMPARE(r.failure, HttpFailure::Certificate);
        QCOMPARE(r.error, QStringLiteral("Сертификат сервера не принят: сертификат выдан для другого адреса"));
    }
    QCOMPARE(tls.requests().size(), accepted ? 2 : 0);
}

void TestRequestRoad::hostNamesMatched_data()
{
    QTest::addColumn<QByteArray>("altNames");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("named");
    QTest::newRow("same name, other case")
        << QByteArray("DNS:LK.Example.ru") << QStringLiteral("lk.example.RU") << true;
    QTest::newRow("trailing dot") << QByteArray("DNS:lk.example.ru") << QStringLiteral("lk.example.ru.") << true;
    QTest::newRow("wildcard, one label") << QByteArray("DNS:*.example.ru") << QStringLiteral("lk.example.ru") << true;
    QTest::newRow("wildcard, two labels")
        << QByteArray("DNS:*.example.ru") << QStringLiteral("a.lk.example.ru") << false;
    QTest::newRow("wildcard, no label") << QByteArray("DNS:*.example.ru") << QStringLiteral("example.ru") << false;
    QTest::newRow("wildcard over a one-label suffix")
        << QByteArray("DNS:*.ru") << QStringLiteral("example.ru") << false;
    QTest::newRow("partial wildcard") << QByteArray("DNS:l*.example.ru") << QStringLiteral("lk.example.ru") << false;
    QTest::newRow("IDN host against its ACE name")
        << QByteArray("DNS:xn--80acmlhv0b.xn--p1ai") << QStringLiteral("кабинет.рф") << true;
    QTest::newRow("address against a DNS entry") << QByteArray("DNS:127.0.0.1") << QStringLiteral("127.0.0.1") << false;
    QTest::newRow("name against an IP entry")
        << QByteArray("IP:10.0.0.1,DNS:a.example") << QStringLiteral("b.example") << false;
    QTest::newRow("IPv6 address") << QByteArray("IP:::1") << QStringLiteral("0:0::1") << true;
}

// The host against the certificate's subjectAltName, as RFC 6125 says.
void TestRequestRoad::hostNamesMatched()
{
    QFETCH(QByteArray, altNames);
    QFETCH(QString, host);
    QFETCH(bool, named);
    QString why;
    const std::optional<IssuedCertificate> issued = issueTestCertificate("lk", altNames, &why);
    QVERIFY2(issued, qPrintable(why));
    QCOMPARE(certificateNamesHost(QSslCertificate(issued->certificatePem), host), named);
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

    QVERIFY2(finishWithin(elementEvent(m)), "did not end");
    QCOMPARE(f.remote.to("/mobile~forms/ElementEvent").size(), 1);
    QVERIFY(other.requests().isEmpty());
    QCOMPARE(shown, 0);
    QVERIFY(!m.session().lastReply().isEmpty()); // an empty body does not decode
    QVERIFY(!f.busy());

    // The session's own requests follow the same rule.
    AWAIT_RESULT(r, httpSend(m.session().http, "GET",
                             requestUrl(f.remote.server.baseUrl(), "/mobile~forms/ElementEvent"), {{"LicGUID", "G"}}));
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
    m.modals().path = QString::fromUtf8(value);
    QVERIFY2(finishWithin(elementEvent(m)), "did not end");
    QCOMPARE(f.remote.to("/mobile~forms/ElementEvent").size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(f.remote.to("/mobile~forms/ElementEvent").at(0).header("Path"), value);
    else
        QVERIFY(m.session().lastReply().contains(u"Path"));
    QVERIFY(!f.busy());

    f.remote.server.clearRequests();
    AWAIT_RESULT(r, httpSend(m.session().http, "GET", requestUrl(f.remote.server.baseUrl(), "/mobile~project/ping"),
                             {{"VeskWebSrv", value}}));
    QCOMPARE(r.replied, sent);
    QCOMPARE(f.remote.server.requests().size(), sent ? 1 : 0);
    // The user is told why nothing went.
    if (!sent) {
        QCOMPARE(r.failure, HttpFailure::NotSent);
        QCOMPARE(noReplyText(r), QStringLiteral("Запрос не отправлен: ") + r.error);
    }
    // A header name is checked the same way.
    if (!sent) {
        AWAIT_RESULT(named,
                     httpSend(m.session().http, "GET", requestUrl(f.remote.server.baseUrl(), "/mobile~project/ping"),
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
    m.sections().sectionID = QStringLiteral("S");
    int shown = 0;
    m.screens().showMessage = [&shown](QWidget *, const ButtonModel &) { ++shown; };
    f.remote.queue("/mobile~forms/ElementEvent", FakeReply::json(body, 500));
    QVERIFY2(finishWithin(elementEvent(m)), "did not end");
    QCOMPARE(namesOf(m.sections().sectionWidgets), widgets);
    QCOMPARE(shown, messages);
    QCOMPARE(m.session().lastReply(), QString::fromUtf8(body));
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
    QVERIFY2(finishWithin(f.model().postResumeRequest(value, key, QStringLiteral("R"), QStringLiteral("3"), nullptr)),
             "did not end");
    QCOMPARE(f.remote.to("/mobile~project/ResumeRequest").size(), 1);
    QCOMPARE(f.remote.to("/mobile~project/ResumeRequest").at(0).body, body);
    QCOMPARE(f.remote.to("/mobile~project/ResumeRequest").at(0).header("RequestID"), QByteArray("R"));
}
#endif

QTEST_MAIN(TestRequestRoad)
#include "tst_request_road.moc"
