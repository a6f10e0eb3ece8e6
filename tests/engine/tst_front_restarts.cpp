// The session's road through Debian's fronts (haproxy, caddy, lighttpd,
// Apache, h2o), 25 ms away, when the front does what servers do: a graceful
// restart while a slow request runs, Apache's one stream a session, a server
// that asks for a client certificate, one that speaks only TLS 1.0. Nothing
// reaches the server twice, and nothing waits on a front that will not answer.

// Test data is written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QTest>

#include <QCoroTask>

#include "engine_fixture.h"
#include "front_road.h"
#include "models/http_factory/http_send.h"
#include "models/no_reply_text.h"
#include "support/bounded_wait.h"

class TestFrontRestarts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initTestEnvironment();
        FakeServer::trustTestCertificate();
    }
    void cleanup() { setUnsentLimitForTests(std::chrono::milliseconds(0)); }
    void restartWhileASlowRequestRuns_data() { frontRows(true); }
    void restartWhileASlowRequestRuns();
    void oneStreamASessionSectionOpens();
    void handshakeRefusalsNamed_data();
    void handshakeRefusalsNamed();
};

// The front restarts gracefully while a slow request runs on the session's
// connection (slowRequestAcrossRestart).
void TestFrontRestarts::restartWhileASlowRequestRuns()
{
    FETCH_FRONT_KIND(front);
    QFETCH(bool, http2);
    FakeServer server;
    QVERIFY(server.start());
    slowAndQuickRoutes(server, 4000);
    ServerFront fronting(front, server.port(), {http2, {}, false, false});
    QString why;
    QVERIFY2(fronting.start(&why), qPrintable(why));
    const auto relay = relayTo(fronting.port());
    QVERIFY(relay);
    // lighttpd ends the connection it shuts down when the next request's body
    // comes on it, and the slow answer with it.
    const bool cut = front == ServerFront::Kind::Lighttpd && http2;
    slowRequestAcrossRestart(
        server, *relay, [&fronting](QString *why) { return fronting.reload(why); }, cut);
}

// Apache over h2 with one stream a session: the requests of a section open
// that go at once (SetActiveSection beside GetSectionTools) are more than it
// takes; the ones it refuses (REFUSED_STREAM) were not processed and go
// once more, so every open reaches the server with all its requests.
void TestFrontRestarts::oneStreamASessionSectionOpens()
{
    if (!ServerFront::available(ServerFront::Kind::Apache))
        QSKIP("apache2 with mod_http2 is not installed");
    EngineFixture f;
    const int opens = 4;
    ServerFront front(ServerFront::Kind::Apache, f.remote.server.port(), {true, "H2MaxSessionStreams 1", false, false});
    QString why;
    QVERIFY2(front.start(&why), qPrintable(why));
    const auto relay = relayTo(front.port());
    QVERIFY(relay);
    openSections(f, *relay, opens);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(f.remote.to("/mobile~tools/GetSectionTools").size(), opens);
    // The last open's SetActiveSection, which nothing awaits, may still be on its way.
    QTRY_COMPARE_WITH_TIMEOUT(f.remote.to("/mobile~project/SetActiveSection").size(), opens, 5000);
    QCOMPARE(f.remote.server.requests().size(), 3 * opens);
}

void TestFrontRestarts::handshakeRefusalsNamed_data()
{
    QTest::addColumn<bool>("http2");
    QTest::addColumn<bool>("clientCertificate"); // else TLS 1.0 only
    QTest::newRow("client certificate asked for, h2") << true << true;
    QTest::newRow("client certificate asked for, HTTP/1.1") << false << true;
    QTest::newRow("TLS 1.0 only") << true << false;
}

// haproxy asks for a client certificate the client does not have, or speaks
// only TLS 1.0, which the client does not: a click ends within seconds, with
// a failure that is not the server's silence, and nothing reaches the server.
void TestFrontRestarts::handshakeRefusalsNamed()
{
    QFETCH(bool, http2);
    QFETCH(bool, clientCertificate);
    if (!ServerFront::available(ServerFront::Kind::Haproxy))
        QSKIP("haproxy is not installed");
    FakeServer server;
    QVERIFY(server.start());
    server.onPrefix("", "/", [](const RecordedRequest &) { return FakeReply::json("{}"); });
    ServerFront front(ServerFront::Kind::Haproxy, server.port(), {http2, {}, clientCertificate, !clientCertificate});
    QString why;
    QVERIFY2(front.start(&why), qPrintable(why));
    const auto relay = relayTo(front.port());
    QVERIFY(relay);
    const HttpClient client = plainHttpClient();
    const std::optional<HttpResult> r =
        finishWithin(httpSend(client, "POST", requestUrl(baseOf(*relay), "/mobile~forms/ElementEvent"), {}, "{}"),
                     5000);
    QVERIFY2(r, "the click waited");
    QVERIFY(!r->replied);
    QVERIFY(r->failure != HttpFailure::Silent);
    QVERIFY(!noReplyText(*r).isEmpty());
    QVERIFY(server.requests().isEmpty());
}

QTEST_MAIN(TestFrontRestarts)
#include "tst_front_restarts.moc"
