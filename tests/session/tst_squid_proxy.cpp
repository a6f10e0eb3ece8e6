// The session through the user's proxy as offices run it: Debian's squid with
// Basic credentials and rules that refuse some ports, for plain HTTP and for
// HTTPS through its CONNECT tunnel (nghttpx in front of the fake server).

#include <QTest>

#include <QCoroTask>

#include <memory>

#include "data_parsers/logger.h"
#include "models/no_reply_text.h"
#include "session/session_fixture.h"
#include "support/bounded_wait.h"
#include "support/nghttpx_front.h"
#include "support/squid_front.h"
#include "support/test_env.h"

namespace {

const QString kUser = QStringLiteral("lk-office");
const QString kPassword = QStringLiteral("office-7");

// The fake server, reached over plain HTTP or over HTTPS through nghttpx.
struct Server {
    SessionFixture f;
    std::unique_ptr<NghttpxFront> tls;

    explicit Server(bool https)
    {
        if (https) {
            tls = std::make_unique<NghttpxFront>(f.server.port(), true);
            QString why;
            if (!tls->start(&why))
                qFatal("%s", qPrintable(why));
        }
    }
    QString baseUrl() const { return tls ? tls->baseUrl() : f.server.baseUrl(); }
    quint16 port() const { return quint16(QUrl(baseUrl()).port()); }
};

void signInRoutes(FakeServer &server)
{
    server.on("POST", "/mobile~account", FakeReply::json(R"({"status":"ok","veskwebsrv":"","licguid":"G"})"));
    server.on("GET", "/mobile~project/GetUserInfo", FakeReply::json("{}"));
    server.on("POST", "/mobile~project/enter", FakeReply::json("{}"));
    server.on("GET", "/mobile~project/SetClientInfo", FakeReply::json("ok"));
    server.on("GET", "/mobile~audit/HandleNotifications", FakeReply::json(R"({"Items":{"items":[]}})"));
    server.on("GET", "/mobile~resources/GetImage", FakeReply::json(R"({"Images":[]})"));
    server.on("GET", "/mobile~project/GetSectionList", FakeReply::json(R"({"Sections":[{"ID":"1"}]})"));
    server.on("GET", "/mobile~config/GetSectionBitmap", FakeReply::json("{}"));
    server.on("GET", "/regions.json", FakeReply::json(R"({"app_version":"any","regions":[]})"));
    server.on("GET", "/mobile~forms/ElementEvent", FakeReply::json("{}"));
}

ProxyData proxyOn(const SquidFront &squid, const QString &password)
{
    return ProxyData{QStringLiteral("127.0.0.1"), QString::number(squid.port()), kUser, password, true};
}

// An element event of a signed-in session on the server (or at url); what
// it told the user.
QStringList eventMessages(Server &s, const QString &url = {})
{
    QStringList messages;
    FormModel &m = s.f.form();
    QObject::connect(&m.session(), &FormSession::messageRequested, &m,
                     [&messages](const QString &, const QString &text, QObject *) { messages << text; });
    m.session().url = url.isEmpty() ? s.baseUrl() : url;
    m.session().licGUID = QStringLiteral("G");
    if (!finishWithin(m.sections().elementEvent(QStringLiteral("Send"), QStringLiteral("S1"), QStringLiteral("0"),
                                                FLabel(), QStringLiteral("2"), std::nullopt, nullptr)))
        messages << QStringLiteral("did not end");
    QObject::disconnect(&m.session(), &FormSession::messageRequested, &m, nullptr);
    return messages;
}

} // namespace

class TestSquidProxy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initTestEnvironment();
        logger().setSink([](Logger::Level level, const QString &text) {
            if (qEnvironmentVariableIsSet("LK_SQUID_DEBUG") && level == Logger::Level::Error)
                qInfo("%s", qPrintable(text));
        });
        if (!SquidFront::available())
            QSKIP("squid is not installed");
        if (!NghttpxFront::available())
            QSKIP("nghttpx is not installed");
        FakeServer::trustTestCertificate();
    }
    void rightPasswordSignsIn_data();
    void rightPasswordSignsIn();
    void refusalsNameTheProxy_data();
    void refusalsNameTheProxy();
    void serversRefusalStaysTheServers();
    void proxyGoneOrServerUnreachable_data();
    void proxyGoneOrServerUnreachable();
};

void TestSquidProxy::rightPasswordSignsIn_data()
{
    QTest::addColumn<bool>("https");
    QTest::addColumn<QString>("password");
    // A Cyrillic password goes as UTF-8 both ways (squid's password file holds its UTF-8).
    const QString cyrillic = QStringLiteral("Пароль-7ё");
    QTest::newRow("plain http") << false << kPassword;
    QTest::newRow("https through CONNECT") << true << kPassword;
    QTest::newRow("plain http, Cyrillic password") << false << cyrillic;
    QTest::newRow("https through CONNECT, Cyrillic password") << true << cyrillic;
}

// The whole sign-in goes through squid with the user's credentials, which
// never reach the server.
void TestSquidProxy::rightPasswordSignsIn()
{
    QFETCH(bool, https);
    QFETCH(QString, password);
    Server s(https);
    signInRoutes(s.f.server);
    SquidFront squid(kUser, password, 1);
    QString why;
    QVERIFY2(squid.start(&why), qPrintable(why));
    s.f.auth().proxyData = proxyOn(squid, password);
    QVERIFY(QCoro::waitFor(s.f.auth().createHttpClient(nullptr)));
    User u;
    u.url = s.baseUrl();
    u.login = QStringLiteral("a");
    QVERIFY2(finishWithin(s.f.auth().requestGetToken(nullptr, u)), "did not end");
    QCOMPARE(s.f.dialogs, QStringList{});
    QCOMPARE(s.f.auth().sections.size(), 1);
    QCOMPARE(s.f.server.requests().size(), 8);
    for (const RecordedRequest &r : s.f.server.requests()) {
        QVERIFY(!r.hasHeader("proxy-authorization"));
        // squid names itself on what it forwards; a tunnel carries the bytes as they are.
        QCOMPARE(r.header("via").contains("squid"), !https);
    }
    // squid logs a tunnel once it closes: the client's connections go with its client.
    s.f.auth().http.reset();
    s.f.form().session().http.reset();
    s.f.param().http.reset();
    // What squid let through, with the user's name (Qt may first try a CONNECT without credentials).
    auto passed = [&squid, https] {
        int n = 0;
        for (const SquidFront::Logged &l : squid.logged())
            n += l.user == kUser.toUtf8() && !l.result.startsWith("TCP_DENIED") && (l.method == "CONNECT") == https;
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(passed() >= (https ? 1 : 8), 10000);
}

void TestSquidProxy::refusalsNameTheProxy_data()
{
    QTest::addColumn<QByteArray>("where");
    QTest::addColumn<bool>("https");
    QTest::addColumn<QByteArray>("refusal"); // "password" or "port"
    QTest::addColumn<QString>("told");
    const QString credentials = kProxyCredentialsRefused;
    const QString connection = kProxyConnectionRefused;
    for (const QByteArray &where : {QByteArray("region list"), QByteArray("connection check"), QByteArray("sign-in"),
                                    QByteArray("element event")}) {
        for (const bool https : {false, true}) {
            const char *road = https ? "https" : "plain http";
            QTest::addRow("%s, wrong password, %s", where.constData(), road)
                << where << https << QByteArray("password") << credentials;
            QTest::addRow("%s, port refused by the rules, %s", where.constData(), road)
                << where << https << QByteArray("port") << connection;
        }
    }
}

// The proxy's refusal is said as the proxy's: never as a server that does
// not answer, nor as a connection to check; nothing reaches the server.
void TestSquidProxy::refusalsNameTheProxy()
{
    QFETCH(QByteArray, where);
    QFETCH(bool, https);
    QFETCH(QByteArray, refusal);
    QFETCH(QString, told);
    Server s(https);
    signInRoutes(s.f.server);
    SquidFront squid(kUser, kPassword, refusal == "port" ? s.port() : quint16(1));
    QString why;
    QVERIFY2(squid.start(&why), qPrintable(why));
    s.f.auth().proxyData = proxyOn(squid, refusal == "password" ? QStringLiteral("wrong") : kPassword);
    QVERIFY(QCoro::waitFor(s.f.auth().createHttpClient(nullptr)));

    if (where == "region list") {
        qputenv("LK_REGION_LIST_URL", (s.baseUrl() + QStringLiteral("/regions.json")).toUtf8());
        QVERIFY2(finishWithin(s.f.auth().requestGetHost(nullptr)), "did not end");
        qunsetenv("LK_REGION_LIST_URL");
        QCOMPARE(s.f.dialogs, QStringList{QStringLiteral("Ошибка при загрузке списка регионов. ") + told});
        QCOMPARE(s.f.auth().regionListCause, told);
    } else if (where == "connection check") {
        qputenv("LK_REGION_LIST_URL", (s.baseUrl() + QStringLiteral("/regions.json")).toUtf8());
        const QString problem = QCoro::waitFor(s.f.auth().checkConnection());
        qunsetenv("LK_REGION_LIST_URL");
        QCOMPARE(problem, told);
    } else if (where == "sign-in") {
        User u;
        u.url = s.baseUrl();
        u.login = QStringLiteral("a");
        QVERIFY2(finishWithin(s.f.auth().requestGetToken(nullptr, u)), "did not end");
        QCOMPARE(s.f.dialogs, QStringList{told});
        QVERIFY(!s.f.auth().loading);
        QVERIFY(s.f.auth().sections.isEmpty());
    } else {
        QCOMPARE(eventMessages(s), QStringList{told});
        QVERIFY(!s.f.form().session().lastReply().isEmpty());
        QVERIFY(!s.f.context.load().isBlocked());
    }
    QVERIFY(s.f.server.requests().isEmpty());
    // squid refused it itself.
    const QByteArray denied = "TCP_DENIED/" + QByteArray(refusal == "port" ? "403" : "407");
    auto refused = [&squid, &denied] {
        for (const SquidFront::Logged &l : squid.logged())
            if (l.result == denied)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(refused(), 10000);
    // Over plain HTTP the one request reached squid once, and was refused
    // (the fixture's own probe of the port logs a connection without one).
    if (!https) {
        QList<QByteArray> requests;
        for (const SquidFront::Logged &l : squid.logged())
            if (l.method != "-")
                requests << l.result;
        QCOMPARE(requests, QList<QByteArray>{denied});
    }
}

// A 403 that the server sends through squid is the server's answer, not the
// proxy's refusal.
void TestSquidProxy::serversRefusalStaysTheServers()
{
    Server s(false);
    s.f.server.on("POST", "/mobile~account", FakeReply::json(R"({"status":"forbidden"})", 403));
    SquidFront squid(kUser, kPassword, 1);
    QString why;
    QVERIFY2(squid.start(&why), qPrintable(why));
    s.f.auth().proxyData = proxyOn(squid, kPassword);
    QVERIFY(QCoro::waitFor(s.f.auth().createHttpClient(nullptr)));
    User u;
    u.url = s.baseUrl();
    u.login = QStringLiteral("a");
    QVERIFY2(finishWithin(s.f.auth().requestGetToken(nullptr, u)), "did not end");
    QCOMPARE(s.f.dialogs, QStringList{QStringLiteral("Ошибка 403")});
    QCOMPARE(s.f.server.requests().size(), 1);
}

void TestSquidProxy::proxyGoneOrServerUnreachable_data()
{
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("proxyStopped"); // else the server's port refuses squid
    for (const bool https : {false, true}) {
        const char *road = https ? "https" : "plain http";
        QTest::addRow("proxy stopped mid-session, %s", road) << https << true;
        QTest::addRow("server unreachable behind the proxy, %s", road) << https << false;
    }
}

// squid stopped after a first answer (its port then refuses), or the server
// gone behind it (squid answers with its own error): the next element event
// names the proxy, over plain HTTP as through its CONNECT.
void TestSquidProxy::proxyGoneOrServerUnreachable()
{
    QFETCH(bool, https);
    QFETCH(bool, proxyStopped);
    Server s(https);
    signInRoutes(s.f.server);
    auto squid = std::make_unique<SquidFront>(kUser, kPassword, quint16(1));
    QString why;
    QVERIFY2(squid->start(&why), qPrintable(why));
    s.f.auth().proxyData = proxyOn(*squid, kPassword);
    QVERIFY(QCoro::waitFor(s.f.auth().createHttpClient(nullptr)));
    QCOMPARE(eventMessages(s), QStringList{});
    QCOMPARE(s.f.server.requests().size(), 1);
    // The server moved to a port where nothing listens.
    QString url = FakeServer::refusingBaseUrl();
    if (https)
        url.replace(QStringLiteral("http://"), QStringLiteral("https://"));
    if (proxyStopped) {
        squid.reset();
        url.clear();
    }
    QCOMPARE(eventMessages(s, url), QStringList{kProxyConnectionRefused});
    QCOMPARE(s.f.server.requests().size(), 1);
}

QTEST_MAIN(TestSquidProxy)
#include "tst_squid_proxy.moc"
