/*
 * Signs in to a fake server through an HTTP proxy and checks which requests arrive and what the
 * user is told. Each test builds its own SessionFixture, sets proxyData, then awaits
 * createHttpClient and requestGetToken in that order. Afterwards the server's recorded requests
 * and the fixture's dialogs are the evidence. The port, user and password of the running proxy
 * come from environment variables.
 */
#include <QTest>

#include <QCoroTask>

#include "data_parsers/logger.h"
#include "models/no_reply_text.h"
#include "session/session_fixture.h"
#include "support/stream_server.h"
#include "support/test_env.h"

// The session's requests through a real HTTP proxy with Basic credentials
// (tinyproxy, started by the test script).
class TestProxy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initTestEnvironment();
        logger().setSink([](Logger::Level, const QString &) {});
        // A skip inside initTestCase skips the whole class, including the data rows that bring
        // their own stub proxy. An empty value counts as unset.
        if (qEnvironmentVariableIsEmpty("LK_TEST_PROXY_PORT"))
            QSKIP("no test proxy (LK_TEST_PROXY_PORT unset)");
    }
    void signInThroughProxy();
    void signInAgainAndAgain();
    void wrongCredentialsFailCleanly();
    void proxysOwnRepliesNamed_data();
    void proxysOwnRepliesNamed();
};

// The password is the only part a caller chooses, so a test can send a wrong one while host, port
// and user stay those of the running proxy.
static ProxyData testProxy(const QString &password)
{
    return ProxyData{QStringLiteral("127.0.0.1"), qEnvironmentVariable("LK_TEST_PROXY_PORT"),
                     qEnvironmentVariable("LK_TEST_PROXY_USER"), password, true};
}

void TestProxy::signInThroughProxy()
{
    SessionFixture f;
    // Sign-in makes eight requests. The exact count is checked below, so a new sign-in step needs
    // a reply here and a higher count.
    f.server.on("POST", "/mobile~account", FakeReply::json(R"({"status":"ok","veskwebsrv":"","licguid":"G"})"));
    f.server.on("GET", "/mobile~project/GetUserInfo", FakeReply::json("{}"));
    f.server.on("POST", "/mobile~project/enter", FakeReply::json("{}"));
    f.server.on("GET", "/mobile~project/SetClientInfo", FakeReply::json("ok"));
    f.server.on("GET", "/mobile~audit/HandleNotifications", FakeReply::json(R"({"Items":{"items":[]}})"));
    f.server.on("GET", "/mobile~resources/GetImage", FakeReply::json(R"({"Images":[]})"));
    f.server.on("GET", "/mobile~project/GetSectionList", FakeReply::json(R"({"Sections":[{"ID":"1"}]})"));
    f.server.on("GET", "/mobile~config/GetSectionBitmap", FakeReply::json("{}"));
    // This has to come before createHttpClient, which gets no proxy argument of its own.
    f.auth().proxyData = testProxy(qEnvironmentVariable("LK_TEST_PROXY_PASSWORD"));
    QVERIFY(QCoro::waitFor(f.auth().createHttpClient(nullptr)));
    User u;
    u.url = f.server.baseUrl();
    u.login = QStringLiteral("a");
    QCoro::waitFor(f.auth().requestGetToken(nullptr, u));
    QCOMPARE(f.dialogs, QStringList{});
    QCOMPARE(f.server.requests().size(), 8);
    QCOMPARE(f.auth().sections.size(), 1);
    // Every request came through the proxy (it names itself in "Via"), and
    // the proxy's credentials never reach the server.
    for (const RecordedRequest &r : f.server.requests()) {
        QVERIFY(!r.hasHeader("proxy-authorization"));
        QVERIFY2(r.header("via").contains("tinyproxy"), r.target().constData());
    }
    // The form engine's requests use the same proxied client.
    QCOMPARE(f.form().session().http, f.auth().http);
}

// The proxy closes its client connection after every answer without saying
// so: sign-in after sign-in, every request arrives exactly once and none fails.
void TestProxy::signInAgainAndAgain()
{
    SessionFixture f;
    f.server.on("POST", "/mobile~account", FakeReply::json(R"({"status":"ok","veskwebsrv":"","licguid":"G"})"));
    f.server.on("GET", "/mobile~project/GetUserInfo", FakeReply::json("{}"));
    f.server.on("POST", "/mobile~project/enter", FakeReply::json("{}"));
    f.server.on("GET", "/mobile~project/SetClientInfo", FakeReply::json("ok"));
    f.server.on("GET", "/mobile~audit/HandleNotifications", FakeReply::json(R"({"Items":{"items":[]}})"));
    f.server.on("GET", "/mobile~resources/GetImage", FakeReply::json(R"({"Images":[]})"));
    f.server.on("GET", "/mobile~project/GetSectionList", FakeReply::json(R"({"Sections":[{"ID":"1"}]})"));
    f.server.on("GET", "/mobile~config/GetSectionBitmap", FakeReply::json("{}"));
    f.server.on("GET", "/mobile~project/leave", FakeReply::json("{}"));
    f.auth().proxyData = testProxy(qEnvironmentVariable("LK_TEST_PROXY_PASSWORD"));
    QVERIFY(QCoro::waitFor(f.auth().createHttpClient(nullptr)));
    User u;
    u.url = f.server.baseUrl();
    u.login = QStringLiteral("a");
    const int rounds = 10;
    // Requests recorded by the end of the earlier rounds. A round adds eight for sign-in and one
    // for leave, so round 1 expects 8 and then 9, round 2 expects 17 and then 18, and round 10
    // ends at 90.
    int seen = 0;
    for (int i = 1; i <= rounds; ++i) {
        QCoro::waitFor(f.auth().requestGetToken(nullptr, u));
        QCOMPARE(f.dialogs.join(u'|'), QString());
        QCOMPARE(f.auth().sections.size(), 1);
        QCOMPARE(f.server.requests().size(), seen + 8);
        // The call is not awaited, so the wait below holds the round until the leave request has
        // arrived; otherwise it could land in the next round's exact count.
        f.auth().getRequestLeave();
        QVERIFY(f.server.waitForRequests(seen + 9));
        seen += 9;
    }
    // Totals per path catch what the sums could hide, such as one request sent twice while another
    // is missing.
    for (const QByteArray &path : {QByteArray("/mobile~account"), QByteArray("/mobile~project/enter"),
                                   QByteArray("/mobile~project/GetSectionList")})
        QCOMPARE(f.server.requestsTo(path).size(), rounds);
}

// The client is still created with a wrong password; the refusal shows only once a request is
// made. The account reply is registered although it must stay unused.
void TestProxy::wrongCredentialsFailCleanly()
{
    SessionFixture f;
    f.server.on("POST", "/mobile~account", FakeReply::json(R"({"status":"ok"})"));
    f.auth().proxyData = testProxy(QStringLiteral("wrong"));
    QVERIFY(QCoro::waitFor(f.auth().createHttpClient(nullptr)));
    User u;
    u.url = f.server.baseUrl();
    QCoro::waitFor(f.auth().requestGetToken(nullptr, u));
    // The proxy refuses the credentials with an answer of its own (tinyproxy:
    // 401, as its own "Server"): the sign-in names the proxy's credentials.
    QCOMPARE(f.dialogs, QStringList{kProxyCredentialsRefused});
    QVERIFY(f.server.requests().isEmpty());
    QVERIFY(!f.auth().loading);
}

// A given answer holds only the status line and the headers under test, ended by CRLF, because the
// test appends the remaining headers and the body.
void TestProxy::proxysOwnRepliesNamed_data()
{
    QTest::addColumn<QByteArray>("answer"); // a proxy's answer; empty: tinyproxy's own
    QTest::addColumn<QString>("told");
    const QString refused = kProxyConnectionRefused;
    const QString servers = QStringLiteral("Ошибка 403");
    QTest::newRow("tinyproxy cannot reach the server") << QByteArray() << refused;
    // Two comma-separated entries: edge reports only a received status, while office-gw carries
    // the error. The comma inside the quoted details must not be taken for another separator.
    QTest::newRow("Proxy-Status with an error")
        << QByteArray("HTTP/1.1 502 Bad Gateway\r\nProxy-Status: edge; received-status=200, office-gw; "
                      "error=connection_refused; details=\"a, b\"\r\n")
        << refused;
    // Server repeats the product in the Via comment, gatekeeper/2.1, so the proxy wrote the answer
    // itself. The nginx row below keeps this Via with another Server and counts as the server's.
    QTest::newRow("Server named by Via") << QByteArray("HTTP/1.1 403 Forbidden\r\nServer: gatekeeper/2.1\r\n"
                                                       "Via: 1.1 gw.office (gatekeeper/2.1)\r\n")
                                         << refused;
    // No header identifies the proxy here; only the reason phrase in the status line does.
    QTest::newRow("privoxy's block") << QByteArray("HTTP/1.1 403 Request blocked by Privoxy\r\n") << refused;
    QTest::newRow("the server's 403 passed on")
        << QByteArray("HTTP/1.1 403 Forbidden\r\nServer: nginx\r\nVia: 1.1 gw.office (gatekeeper/2.1)\r\n") << servers;
    QTest::newRow("Proxy-Status of a reply passed on")
        << QByteArray("HTTP/1.1 403 Forbidden\r\nProxy-Status: office-gw; received-status=403\r\n") << servers;
}

// A plain HTTP request that the proxy answers with an error of its own (it
// cannot reach the server, or its rules refuse it) is told as the proxy's;
// the server's error that a proxy passes on stays the server's.
void TestProxy::proxysOwnRepliesNamed()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, told);
    SessionFixture f;
    // Declared outside the branch so that the stub proxy lives until the checks at the end.
    std::unique_ptr<StreamServer> proxy;
    User u;
    u.url = f.server.baseUrl();
    if (answer.isEmpty()) {
        f.auth().proxyData = testProxy(qEnvironmentVariable("LK_TEST_PROXY_PASSWORD"));
        // The credentials are right here, but the target port refuses the connection, which makes
        // tinyproxy write an error of its own.
        u.url = FakeServer::refusingBaseUrl();
    } else {
        // Completes the row's header block: the blank line ends it, and the length 4 matches the
        // body "deny".
        answer += "Content-Type: text/html\r\nContent-Length: 4\r\nConnection: close\r\n\r\ndeny";
        proxy = std::make_unique<StreamServer>(answer, true);
        QVERIFY(proxy->start());
        f.auth().proxyData =
            ProxyData{QStringLiteral("127.0.0.1"), QString::number(QUrl(proxy->baseUrl()).port()), {}, {}, true};
    }
    QVERIFY(QCoro::waitFor(f.auth().createHttpClient(nullptr)));
    u.login = QStringLiteral("a");
    QCoro::waitFor(f.auth().requestGetToken(nullptr, u));
    QCOMPARE(f.dialogs, QStringList{told});
    // In the stub rows the user's url is the fake server, so an empty list shows that the request
    // did not go around the proxy.
    QVERIFY(f.server.requests().isEmpty());
    QVERIFY(!f.auth().loading);
    if (proxy)
        QVERIFY(proxy->bytesWritten() > 0);
}

QTEST_MAIN(TestProxy)
#include "tst_proxy.moc"
