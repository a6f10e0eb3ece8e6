// The session's road through Debian's fronts (haproxy, caddy, lighttpd,
// Apache, h2o; HTTPS with HTTP/2 by ALPN or HTTP/1.1 only) in front of the
// fake server, 25 ms away: each keeps idle connections for two minutes, and a
// click after a pause longer than the client's own HTTP/1.1 idle limit goes
// on the connection that the first click opened.

// Test data is written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QTest>

#include <QCoroTask>

#include <vector>

#include "engine_fixture.h"
#include "front_road.h"
#include "models/http_factory/http_send.h"
#include "support/bounded_wait.h"

class TestFrontIdle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initTestEnvironment();
        FakeServer::trustTestCertificate();
    }
    void clickAfterIdleReusesTheConnection_data() { frontRows(false); }
    void clickAfterIdleReusesTheConnection();
};

namespace {

// Past the client's own limit for an HTTP/1.1 connection whose server
// announces nothing (kIdleConnectionLimit), far within the fronts' own.
constexpr int kPauseMs = 5000;

struct Road {
    bool http2 = true;
    std::unique_ptr<ServerFront> front;
    std::unique_ptr<DelayRelay> relay;
    HttpClient client = plainHttpClient();
};

} // namespace

// Both roads of a front (h2 and HTTP/1.1) pause at once: a click, the
// pause, a click; each road carried one connection and the server got every
// click once.
void TestFrontIdle::clickAfterIdleReusesTheConnection()
{
    FETCH_FRONT_KIND(front);
    FakeServer server;
    QVERIFY(server.start());
    server.onPrefix("", "/", [](const RecordedRequest &) { return FakeReply::json("{}"); });
    std::vector<Road> roads;
    for (const bool http2 : {true, false}) {
        if (!http2 && !ServerFront::offersHttp11Only(front))
            continue;
        Road road;
        road.http2 = http2;
        road.front = std::make_unique<ServerFront>(front, server.port(), ServerFront::Options{http2, {}, false, false});
        QString why;
        QVERIFY2(road.front->start(&why), qPrintable(why));
        road.relay = relayTo(road.front->port());
        QVERIFY(road.relay);
        roads.push_back(std::move(road));
    }
    const QByteArray path = "/mobile~forms/ElementEvent";
    for (const Road &road : roads) {
        AWAIT_RESULT(first, httpSend(road.client, "GET", requestUrl(baseOf(*road.relay), path), {}));
        QVERIFY2(first.replied, qPrintable(first.error));
    }
    idleFor(kPauseMs);
    for (const Road &road : roads) {
        AWAIT_RESULT(second, httpSend(road.client, "GET", requestUrl(baseOf(*road.relay), path), {}));
        QVERIFY2(second.replied, qPrintable(second.error));
    }
    QCOMPARE(server.requestsTo(path).size(), 2 * int(roads.size()));
    for (const Road &road : roads) {
        const QByteArray protocol = road.http2 ? "h2" : "HTTP/1.1";
        // Apache alone announces its idle time ("Keep-Alive: timeout="); the
        // others keep HTTP/1.1 connections without saying so, and the client
        // keeps its own as long as the server does.
        QVERIFY2(road.relay->connections() == 1,
                 qPrintable(protocol + ": " + QByteArray::number(road.relay->connections()) + " connections"));
    }
}

QTEST_MAIN(TestFrontIdle)
#include "tst_front_idle.moc"
