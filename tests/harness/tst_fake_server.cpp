/*
 * Checks the scripted HTTP server that other tests talk to: first that routes are matched and
 * requests recorded as they were sent, then that its failure switches override a route and can be
 * taken back. Every request goes through the coroutine fetch, and QCoro::waitFor runs it to its
 * end, so a test reads results line by line. Each test starts its own server, so recorded requests
 * and switches do not carry over.
 */
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QUrl>

#include <QCoroNetworkReply>
#include <QCoroTask>

#include "support/fake_server.h"

class TestFakeServer : public QObject {
    Q_OBJECT
private slots:
    void recordsRequestsAndAnswersRoutes();
    void switches();
};

// A null body selects GET, while an empty but non-null one still sends POST. The request and the
// body are taken by value so that they live in the coroutine frame; nam is a reference and must
// outlive the task.
static QCoro::Task<QPair<int, QByteArray>> fetch(QNetworkAccessManager &nam, QNetworkRequest req, QByteArray body = {})
{
    QNetworkReply *reply = body.isNull() ? nam.get(req) : nam.post(req, body);
    co_await reply;
    // Without an HTTP response the attribute is an invalid QVariant, which toInt turns into 0; the
    // dropped connection in switches() relies on that.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->readAll();
    reply->deleteLater();
    co_return qMakePair(status, data);
}

void TestFakeServer::recordsRequestsAndAnswersRoutes()
{
    FakeServer server;
    QVERIFY(server.start());
    server.on("GET", "/mobile~project/ping", FakeReply::json(R"({"ok":1})"));
    server.on("POST", "/echo", [](const RecordedRequest &r) { return FakeReply::json(r.body); });

    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(server.baseUrl() + QStringLiteral("/mobile~project/ping?LicGUID=a%20b&x=%D0%9C")));
    req.setRawHeader("LicGUID", "abc");
    req.setRawHeader("ZHT", "1");
    auto r1 = QCoro::waitFor(fetch(nam, req));
    QCOMPARE(r1.first, 200);
    QCOMPARE(r1.second, QByteArray(R"({"ok":1})"));

    QNetworkRequest post(QUrl(server.baseUrl() + QStringLiteral("/echo")));
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    auto r2 = QCoro::waitFor(fetch(nam, post, R"({"Result":"1"})"));
    QCOMPARE(r2.second, QByteArray(R"({"Result":"1"})"));

    auto r3 = QCoro::waitFor(fetch(nam, QNetworkRequest(QUrl(server.baseUrl() + QStringLiteral("/nothing")))));
    QCOMPARE(r3.first, 404);

    // The request that matched no route is recorded too, so two hits and one 404 make three.
    QCOMPARE(server.requests().size(), 3);
    const RecordedRequest &first = server.requests().at(0);
    QCOMPARE(first.method, QByteArray("GET"));
    QCOMPARE(first.path, QByteArray("/mobile~project/ping"));
    // The query is kept raw: "a%20b" stays escaped instead of becoming "a b".
    QCOMPARE(first.query, QByteArray("LicGUID=a%20b&x=%D0%9C"));
    QCOMPARE(first.header("licguid"), QByteArray("abc"));
    const auto names = first.headerNames();
    // indexOf gives -1 for a missing name, so this order check needs the header lookup above to
    // have found licguid first.
    QVERIFY(names.indexOf("licguid") < names.indexOf("zht"));
    QCOMPARE(server.requests().at(1).body, QByteArray(R"({"Result":"1"})"));
}

void TestFakeServer::switches()
{
    FakeServer server;
    QVERIFY(server.start());
    server.on("GET", "/a", FakeReply::json(R"({"ok":1})"));
    QNetworkAccessManager nam;
    const QNetworkRequest req(QUrl(server.baseUrl() + QStringLiteral("/a")));

    server.setForceStatus500(true);
    QCOMPARE(QCoro::waitFor(fetch(nam, req)).first, 500);
    server.setForceStatus500(false);

    server.setMalformedBodies(true);
    QCOMPARE(QCoro::waitFor(fetch(nam, req)).second, QByteArray("{\"broken\": [1, 2,"));
    server.setMalformedBodies(false);

    server.setDropConnections(true);
    QCOMPARE(QCoro::waitFor(fetch(nam, req)).first, 0);
    server.setDropConnections(false);

    server.setDelay(50);
    // Just the arrival of the delayed body is checked, not how long it took.
    QCOMPARE(QCoro::waitFor(fetch(nam, req)).second, QByteArray(R"({"ok":1})"));
}

QTEST_MAIN(TestFakeServer)
#include "tst_fake_server.moc"
