// The session's road through a real nginx (HTTPS, HTTP/2 by ALPN or
// HTTP/1.1 only) in front of the fake server, with the delay relay between
// the client and nginx: kept connections after a pause, a reload while a
// request runs, a request limit per connection, a server that closes idle
// connections, the warm-up on intent. Nothing reaches the server twice.

// Test data is written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <vector>

#include "engine_fixture.h"
#include "front_road.h"
#include "models/http_factory/http_send.h"
#include "support/bounded_wait.h"
#include "models/no_reply_text.h"
#include "support/delay_relay.h"
#include "support/nginx_front.h"

class TestFrontServers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initTestEnvironment();
        FakeServer::trustTestCertificate();
        if (!NginxFront::available())
            QSKIP("nginx is not installed");
    }
    void cleanup()
    {
        setIdleConnectionLimitForTests(std::chrono::milliseconds(0));
        setHttp2IdleCapForTests(std::chrono::milliseconds(0));
        setReplyTimeoutForTests(std::chrono::milliseconds(0));
        setUnsentLimitForTests(std::chrono::milliseconds(0));
    }
    void eventAfterAPauseReusesTheConnection_data();
    void eventAfterAPauseReusesTheConnection();
    void slowAnswerNeverSentTwice_data();
    void slowAnswerNeverSentTwice();
    void reloadWhileASlowRequestRuns_data();
    void reloadWhileASlowRequestRuns();
    void requestLimitOverSectionOpens_data();
    void requestLimitOverSectionOpens();
    void crossingIdleCloseIsLearned();
    void warmedOnIntent_data();
    void warmedOnIntent();
    void clientCertificateAskedOverTls12_data();
    void clientCertificateAskedOverTls12();
};

namespace {

void protocols()
{
    QTest::addColumn<bool>("http2");
    QTest::newRow("HTTP/1.1") << false;
    QTest::newRow("h2") << true;
}

std::unique_ptr<DelayRelay> relayTo(const NginxFront &front, int delayMs = 25)
{
    return ::relayTo(front.port(), delayMs);
}

} // namespace

void TestFrontServers::eventAfterAPauseReusesTheConnection_data()
{
    QTest::addColumn<bool>("http2");
    QTest::addColumn<QByteArray>("directives");
    // HTTP/1.1 keeps a connection as long as the server says it keeps it.
    QTest::newRow("HTTP/1.1, Keep-Alive: timeout=75") << false << QByteArray("keepalive_timeout 75s 75s;");
    QTest::newRow("h2") << true << QByteArray("keepalive_timeout 75s;");
}

// An element event 5 s after the last one (longer than the client's own
// HTTP/1.1 idle limit) goes on the connection the first one opened.
void TestFrontServers::eventAfterAPauseReusesTheConnection()
{
    QFETCH(bool, http2);
    QFETCH(QByteArray, directives);
    EngineFixture f;
    NginxFront front(f.remote.server.port(), http2, directives);
    QString why;
    QVERIFY2(front.start(&why), qPrintable(why));
    const auto relay = relayTo(front);
    QVERIFY(relay);
    FormModel &m = f.model();
    m.session().url = baseOf(*relay);
    QVERIFY2(finishWithin(click(m)), "did not end");
    QCOMPARE(m.session().lastReply(), QStringLiteral("{}"));
    idleFor(5000);
    QVERIFY2(finishWithin(click(m)), "did not end");
    QCOMPARE(m.session().lastReply(), QStringLiteral("{}"));
    QCOMPARE(relay->connections(), 1);
    QVERIFY(front.waitServed(2));
    QCOMPARE(front.connectionsServed(), 1);
    QCOMPARE(front.served().at(1).protocol, http2 ? QByteArray("HTTP/2.0") : QByteArray("HTTP/1.1"));
    QCOMPARE(f.remote.to("/mobile~forms/ElementEvent").size(), 2);
}

void TestFrontServers::slowAnswerNeverSentTwice_data() { protocols(); }

// A request that the server answers after far longer than the time a request
// takes to leave, on a kept connection, and a body sent slowly: each reaches
// the server once and is answered (the client told them from requests that
// never left).
void TestFrontServers::slowAnswerNeverSentTwice()
{
    QFETCH(bool, http2);
    setUnsentLimitForTests(std::chrono::milliseconds(300));
    FakeServer server;
    QVERIFY(server.start());
    server.on("", "/slow", [](const RecordedRequest &) {
        FakeReply r = FakeReply::json("{\"slow\":1}");
        r.delayMs = 1500;
        return r;
    });
    server.onPrefix("", "/", [](const RecordedRequest &) { return FakeReply::json("{}"); });
    NginxFront front(server.port(), http2, "client_max_body_size 64m;");
    QString why;
    QVERIFY2(front.start(&why), qPrintable(why));
    // 100 ms each way: the body takes many round trips to go.
    const auto relay = relayTo(front, 100);
    QVERIFY(relay);
    const HttpClient client = plainHttpClient();
    const QString base = baseOf(*relay);
    AWAIT_RESULT(warm, httpSend(client, "GET", requestUrl(base, "/warm"), {}));
    QVERIFY2(warm.replied, qPrintable(warm.error));
    AWAIT_RESULT(got, httpSend(client, "GET", requestUrl(base, "/slow"), {}));
    QVERIFY2(got.replied, qPrintable(got.error));
    QCOMPARE(got.body, QByteArray("{\"slow\":1}"));
    const QByteArray big(8 * 1024 * 1024, 'x');
    AWAIT_RESULT(posted, httpSend(client, "POST", requestUrl(base, "/upload"), {}, big));
    QVERIFY2(posted.replied, qPrintable(posted.error));
    QCOMPARE(server.requestsTo("/slow").size(), 1);
    QCOMPARE(server.requestsTo("/upload").size(), 1);
    QCOMPARE(server.requestsTo("/upload").at(0).body.size(), big.size());
    QCOMPARE(relay->connections(), 1);
}

void TestFrontServers::reloadWhileASlowRequestRuns_data() { protocols(); }

// nginx is reloaded while a slow request runs on the session's connection;
// a request started after that (HTTP/2: after the GOAWAY) is answered
// within seconds, and each request reaches the server once.
void TestFrontServers::reloadWhileASlowRequestRuns()
{
    QFETCH(bool, http2);
    FakeServer server;
    QVERIFY(server.start());
    slowAndQuickRoutes(server, 3000);
    NginxFront front(server.port(), http2);
    QString why;
    QVERIFY2(front.start(&why), qPrintable(why));
    const auto relay = relayTo(front);
    QVERIFY(relay);
    slowRequestAcrossRestart(server, *relay, [&front](QString *why) { return front.reload(why); });
}

void TestFrontServers::requestLimitOverSectionOpens_data() { protocols(); }

// nginx ends each connection after three requests (HTTP/2: with a GOAWAY
// while the next ones may be under way): a run of section opens, each one
// ends within seconds and succeeds, and every request reaches the server once.
void TestFrontServers::requestLimitOverSectionOpens()
{
    QFETCH(bool, http2);
    EngineFixture f;
    const int opens = 36;
    NginxFront front(f.remote.server.port(), http2, "keepalive_requests 3;");
    QString why;
    QVERIFY2(front.start(&why), qPrintable(why));
    const auto relay = relayTo(front);
    QVERIFY(relay);
    openSections(f, *relay, opens);
    if (QTest::currentTestFailed())
        return;
    // The last open's requests that nothing awaits may still be on their way.
    QTRY_COMPARE(f.remote.server.requests().size(), 3 * opens);
}

// An HTTP/1.1 server that closes connections idle for 1 s without saying so,
// 100 ms away: a click written as the server closes fails (it is never sent
// again), and teaches the client that time: a click soon after and the
// clicks after the same pause succeed, and the road still keeps connections.
void TestFrontServers::crossingIdleCloseIsLearned()
{
    EngineFixture f;
    NginxFront front(f.remote.server.port(), false, "keepalive_timeout 1s;");
    QString why;
    QVERIFY2(front.start(&why), qPrintable(why));
    const auto relay = relayTo(front, 100);
    QVERIFY(relay);
    const HttpClient client = plainHttpClient();
    const QUrl url = requestUrl(baseOf(*relay), "/mobile~forms/ElementEvent");
    int replied = 0;
    AWAIT_RESULT(first, httpSend(client, "GET", url, {}));
    QVERIFY2(first.replied, qPrintable(first.error));
    ++replied;
    // Sent 900 ms after the answer came, a click reaches nginx 1,100 ms after
    // it answered; its close reaches the client at 1,000 ms.
    bool crossed = false;
    for (int i = 0; i < 3 && !crossed; ++i) {
        idleFor(900);
        AWAIT_RESULT(click, httpSend(client, "GET", url, {}));
        if (click.replied) {
            ++replied;
        } else {
            QCOMPARE(click.error, QStringLiteral("Соединение прервано до ответа сервера"));
            crossed = true;
        }
    }
    QVERIFY2(crossed, "no click crossed the server's close");
    idleFor(300);
    AWAIT_RESULT(soon, httpSend(client, "GET", url, {}));
    QVERIFY2(soon.replied, qPrintable(soon.error));
    ++replied;
    for (int i = 0; i < 3; ++i) {
        idleFor(900);
        AWAIT_RESULT(click, httpSend(client, "GET", url, {}));
        QVERIFY2(click.replied, qPrintable(QStringLiteral("after the pause %1: ").arg(i) + click.error));
        ++replied;
    }
    // Clicks one after the other share a connection.
    const int before = relay->connections();
    for (int i = 0; i < 3; ++i) {
        AWAIT_RESULT(click, httpSend(client, "GET", url, {}));
        QVERIFY2(click.replied, qPrintable(click.error));
        ++replied;
    }
    QVERIFY(relay->connections() - before <= 1);
    QCOMPARE(f.remote.to("/mobile~forms/ElementEvent").size(), replied);
}

void TestFrontServers::warmedOnIntent_data() { protocols(); }

// With no kept connection, the session warms one on the user's intent: the
// connection and its handshake, nothing sent; the click that follows takes
// it (HTTP/2 where offered). While a connection is kept a warm-up does nothing.
void TestFrontServers::warmedOnIntent()
{
    QFETCH(bool, http2);
    setIdleConnectionLimitForTests(std::chrono::milliseconds(300));
    setHttp2IdleCapForTests(std::chrono::milliseconds(300));
    EngineFixture f;
    NginxFront front(f.remote.server.port(), http2);
    QString why;
    QVERIFY2(front.start(&why), qPrintable(why));
    const auto relay = relayTo(front);
    QVERIFY(relay);
    const HttpClient client = plainHttpClient();
    const QUrl url = requestUrl(baseOf(*relay), "/mobile~forms/ElementEvent");
    AWAIT_RESULT(first, httpSend(client, "GET", url, {}));
    QVERIFY2(first.replied, qPrintable(first.error));
    // Kept: nothing to warm.
    httpWarm(client, url);
    idleFor(150);
    QCOMPARE(relay->connections(), 1);
    // Dropped by the idle limit; the intent opens one, and sends nothing.
    idleFor(500);
    httpWarm(client, url);
    QTRY_COMPARE(relay->connections(), 2);
    idleFor(150);
    QCOMPARE(f.remote.server.requests().size(), 1);
    httpWarm(client, url);
    AWAIT_RESULT(click, httpSend(client, "GET", url, {}));
    QVERIFY2(click.replied, qPrintable(click.error));
    QCOMPARE(relay->connections(), 2);
    QVERIFY(front.waitServed(2));
    QCOMPARE(front.served().at(1).protocol, http2 ? QByteArray("HTTP/2.0") : QByteArray("HTTP/1.1"));
    QCOMPARE(f.remote.server.requests().size(), 2);
}

void TestFrontServers::clientCertificateAskedOverTls12_data() { protocols(); }

// nginx asks for a client certificate over TLS 1.2, which has no alert for
// one that did not come: it answers with its own page (400), and the server
// sees nothing. The click is named by its cause, as over TLS 1.3, not as the
// server's error.
void TestFrontServers::clientCertificateAskedOverTls12()
{
    QFETCH(bool, http2);
    FakeServer server;
    QVERIFY(server.start());
    server.onPrefix("", "/", [](const RecordedRequest &) { return FakeReply::json("{}"); });
    QTemporaryDir dir;
    QFile ca(dir.filePath("ca.pem"));
    QVERIFY(ca.open(QIODevice::WriteOnly) && ca.write(FakeServer::testCertificatePem()) > 0);
    ca.close();
    NginxFront front(server.port(), http2,
                     "ssl_protocols TLSv1.2;\nssl_verify_client on;\nssl_client_certificate " + ca.fileName().toUtf8() +
                         ";");
    QString why;
    QVERIFY2(front.start(&why), qPrintable(why));
    const HttpClient client = plainHttpClient();
    AWAIT_RESULT(r, httpSend(client, "POST", requestUrl(front.baseUrl(), "/mobile~account"), {}, "{}"));
    QVERIFY(!r.replied);
    QCOMPARE(r.failure, HttpFailure::ClientCertificate);
    QVERIFY2(noReplyText(r).contains(u"сертификат клиента"), qPrintable(noReplyText(r)));
    QVERIFY(front.waitServed(1));
    QCOMPARE(front.served().at(0).status, 400);
    QVERIFY(server.requests().isEmpty());
}

QTEST_MAIN(TestFrontServers)
#include "tst_front_servers.moc"
