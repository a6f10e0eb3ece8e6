/*
 * Runs the authorization model against a fake HTTP server and checks what it sends, announces,
 * logs and stores. Each test builds its own SessionFixture; those that need a signed-in state pass
 * it through startSession, then start the ping, leave or call the model directly and compare the
 * recorded requests. Pings depend on a running event loop, so the tests wait with QTRY macros or
 * QCoro::waitFor. The logger sink, AppSettings and the credential store outlive a single fixture,
 * so tests set or clear the parts they depend on.
 */
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include "models/http_factory/session_proxy.h"
#include "data_parsers/logger.h"
#include "platform/app_settings.h"
#include "ui/navigator.h"
#include "models/stored_records.h"
#include "session/session_fixture.h"
#include "support/test_env.h"

// Keep-alive, leave, the HTTP client and the stored proxy settings.
class TestAuthorizationSession : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test. The silent sink set here is the state a test
    // must put back if it installs its own.
    void initTestCase()
    {
        initTestEnvironment();
        logger().setSink([](Logger::Level, const QString &) {});
    }

    // Qt Test pairs a slot with its namesake ending in _data and runs the test once per row of
    // that table.
    void pingRules_data();
    void pingRules();
    void pingWaitsItsInterval();
    void pingLogReadsTheClock();
    void onePingTimerAtATime();
    void leave();
    void leaveWithoutPing();
    void logoutReturnsToTheFirstRoute();
    void sessionIsActive();
    void clientSharedAndRebuilt();
    void proxyPortRules_data();
    void proxyPortRules();
    void proxyStorage();
    void proxyPasswordRefused();
};

#ifndef Q_MOC_RUN
// Fills the form engine's session and the model's own fields with the same values, because each
// keeps its own copy. Passing an empty routing value is how a test checks that the veskwebsrv
// header is left out.
static void startSession(SessionFixture &f, const QString &routing = QStringLiteral("r1"))
{
    f.form().session().url = f.server.baseUrl();
    f.form().session().licGUID = QStringLiteral("G-7");
    f.form().session().veskWebSrv = routing;
    f.auth().url = f.server.baseUrl();
    f.auth().licGUID = QStringLiteral("G-7");
    f.auth().veskWebSrv = routing;
    // Ten milliseconds lets several pings go by within a test. A test that wants the timer to stay
    // quiet sets a longer interval after this call and before timerPing.
    f.auth().setPingInterval(std::chrono::milliseconds(10));
}

// Each row: the ping reply, whether the sign-out warning is announced and
// whether the notification list is reloaded. The ping keeps running.
void TestAuthorizationSession::pingRules_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<bool>("reload");
    QTest::newRow("nothing new") << 200 << QByteArray(R"({"ID":""})") << false << false;
    // Without an ID the command is ignored, so even token:exit gives no warning here.
    QTest::newRow("no ID at all") << 200 << QByteArray(R"({"Command":"token:exit"})") << false << false;
    QTest::newRow("sign-out") << 200 << QByteArray(R"({"ID":"5","Command":"token:exit"})") << true << false;
    // The sign-out command is found inside a longer text, so the match is not on the whole string.
    QTest::newRow("sign-out inside a longer command")
        << 200 << QByteArray(R"({"ID":"5","Command":"do;token:exit;now"})") << true << false;
    // An ID with any command other than sign-out, here "prog 12", reloads the list instead of
    // warning.
    QTest::newRow("notification") << 200 << QByteArray(R"({"ID":"6","Command":"prog 12","content":"Новое"})") << false
                                  << true;
    QTest::newRow("undecodable") << 200 << QByteArray("{oops") << false << false;
    // The ID must be a JSON string: the number 6 counts as no ID, although "6" in the row above
    // triggers a reload.
    QTest::newRow("ID not text") << 200 << QByteArray(R"({"ID":6})") << false << false;
    // The body is the same as in the sign-out row, which shows that the status is checked before
    // the body is acted on.
    QTest::newRow("status 500") << 500 << QByteArray(R"({"ID":"5","Command":"token:exit"})") << false << false;
    QTest::newRow("no reply") << 0 << QByteArray() << false << false;
}

void TestAuthorizationSession::pingRules()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, warning);
    QFETCH(bool, reload);
    SessionFixture f;
    startSession(f);
    FakeReply reply = FakeReply::json(body, status);
    // Status 0 in the table is a marker, not a real reply: the server drops the connection, so the
    // model sees a failed request.
    reply.drop = status == 0;
    f.server.on("GET", "/mobile~project/ping", reply);
    f.server.on("GET", "/mobile~audit/HandleNotifications", FakeReply::json(R"({"Items":{"items":[{"ID":"n"}]}})"));
    QObject screen;
    QSignalSpy announced(&f.auth(), &AuthorizationModel::sessionEndAnnounced);
    f.auth().timerPing(&screen);
    // Three pings: the first one's outcome is long settled by then.
    QTRY_VERIFY(f.server.requestsTo("/mobile~project/ping").size() >= 3);
    // Stopping the timer keeps further pings from going out while the recorded requests are
    // checked.
    f.auth().timer->stop();

    const RecordedRequest ping = f.server.requestsTo("/mobile~project/ping").at(0);
    // The ping carries the licence ID in its query, whereas the leave request carries it in a
    // header.
    QCOMPARE(ping.query, QByteArray("LicGUID=G-7&smart=1"));
    QCOMPARE(ownHeaders(ping), (Headers{{"content-type", "application/json"}, {"smart", "1"}, {"veskwebsrv", "r1"}}));
    if (warning) {
        QTRY_VERIFY(!announced.isEmpty());
        // The first argument of the first emission must be the very object given to timerPing, so
        // a receiver can tell which screen the warning belongs to.
        QCOMPARE(announced.at(0).at(0).value<QObject *>(), &screen);
    } else {
        QVERIFY(announced.isEmpty());
    }
    if (reload) {
        QTRY_VERIFY(!f.server.requestsTo("/mobile~audit/HandleNotifications").isEmpty());
        // The faked list holds one item, so a size of 1 shows that the reply was parsed into the
        // form engine's list and not merely requested.
        QTRY_COMPARE(f.form().notifications().notifications.size(), 1);
        QCOMPARE(f.server.requestsTo("/mobile~audit/HandleNotifications").at(0).header("command"), QByteArray("list"));
    } else {
        QVERIFY(f.server.requestsTo("/mobile~audit/HandleNotifications").isEmpty());
    }
}

void TestAuthorizationSession::pingWaitsItsInterval()
{
    SessionFixture f;
    startSession(f);
    // Replaces the 10 ms from startSession. It has to come before timerPing for the new timer to
    // be made with it: one minute reads back as 60000 ms below.
    f.auth().setPingInterval(std::chrono::minutes(1));
    f.auth().timerPing(nullptr);
    QVERIFY(f.auth().timer);
    QCOMPARE(f.auth().timer->interval(), 60000);
    QVERIFY(f.auth().timer->isActive());
    // Gives a ping sent at once the chance to show up. None may, since the first ping is due only
    // after a full interval.
    QCoreApplication::processEvents();
    QVERIFY(f.server.requests().isEmpty());

    // The values are fixed when the ping starts; without a routing value
    // the header is left out.
    SessionFixture g;
    startSession(g, QString());
    g.server.on("GET", "/mobile~project/ping", FakeReply::json(R"({"ID":""})"));
    g.auth().timerPing(nullptr);
    // Changed after the start but before the first ping can fire, so the request must still say
    // G-7.
    g.form().session().licGUID = QStringLiteral("changed");
    QTRY_VERIFY(!g.server.requests().isEmpty());
    g.auth().timer->stop();
    QCOMPARE(g.server.requests().at(0).query, QByteArray("LicGUID=G-7&smart=1"));
    QVERIFY(!g.server.requests().at(0).hasHeader("veskwebsrv"));
}

void TestAuthorizationSession::pingLogReadsTheClock()
{
    SessionFixture f;
    startSession(f);
    f.server.on("GET", "/mobile~project/ping", FakeReply::json(R"({"ID":""})"));
    QStringList lines;
    // The lambda refers to a local list, so the silent sink has to be put back before that list
    // goes out of scope.
    logger().setSink([&lines](Logger::Level, const QString &text) { lines << text; });
    // The hour of midnight reads 24, as the log's clock pattern has it.
    f.auth().setClock([] { return QDateTime(QDate(2026, 1, 2), QTime(0, 5, 7)); });
    f.auth().timerPing(nullptr);
    // The time 00:05:07 must come out as 24:05:07, after the word "ping" and the server address.
    // The list is searched for this line, so other log lines do not matter.
    const QString expected = QStringLiteral("ping ") + f.server.baseUrl() + QStringLiteral(" 24:05:07");
    QTRY_VERIFY(lines.contains(expected));
    f.auth().timer->stop();
    logger().setSink([](Logger::Level, const QString &) {});
}

void TestAuthorizationSession::onePingTimerAtATime()
{
    SessionFixture f;
    startSession(f);
    f.auth().setPingInterval(std::chrono::minutes(1));
    f.auth().timerPing(nullptr);
    // A QPointer turns null once its object is deleted, which is how the test sees the old timer
    // go. Deletion may need the event loop, hence the QTRY below.
    QPointer<QTimer> first = f.auth().timer;
    f.auth().timerPing(nullptr);
    QVERIFY(f.auth().timer != first);
    QTRY_VERIFY(!first);
    int active = 0;
    // Looks at all timers owned by the model, not just the current one, so a forgotten timer that
    // still runs would make the count 2.
    for (QTimer *t : f.auth().findChildren<QTimer *>())
        active += t->isActive() ? 1 : 0;
    QCOMPARE(active, 1);
}

void TestAuthorizationSession::leave()
{
    SessionFixture f;
    startSession(f);
    f.server.on("GET", "/mobile~project/ping", FakeReply::json(R"({"ID":""})"));
    f.server.on("GET", "/mobile~project/leave", FakeReply::json("bye"));
    f.auth().sections.append(Sections{});
    f.auth().homeOpened = true;
    f.auth().sectionIcons[0] = "icon";
    f.auth().timerPing(nullptr);
    // Waits for a real ping first, so that the later silence is due to the leave and not to a
    // timer that never ran.
    QTRY_VERIFY(!f.server.requestsTo("/mobile~project/ping").isEmpty());
    QSignalSpy changed(&f.auth(), &AuthorizationModel::changed);

    // The checks that follow run without returning to the event loop, so the fields must be
    // cleared and the timer dropped before this call returns.
    f.auth().getRequestLeave();
    QVERIFY(f.auth().url.isEmpty());
    QVERIFY(f.auth().licGUID.isEmpty());
    QVERIFY(f.auth().veskWebSrv.isEmpty());
    QVERIFY(f.auth().sections.isEmpty());
    QVERIFY(!f.auth().homeOpened);
    QVERIFY(!f.auth().timer);
    QCOMPARE(f.form().session().url, f.server.baseUrl()); // the form engine's copy stays
    // Section icons survive a leave, unlike the sections themselves.
    QCOMPARE(f.auth().sectionIcons[0], QByteArray("icon"));
    QVERIFY(changed.isEmpty());

    // The request arrives after the model's fields were emptied, yet it reaches the right server
    // with G-7 and r1. The values must therefore be taken before the clearing.
    QTRY_COMPARE(f.server.requestsTo("/mobile~project/leave").size(), 1);
    const RecordedRequest leave = f.server.requestsTo("/mobile~project/leave").at(0);
    QVERIFY(leave.query.isEmpty());
    QCOMPARE(ownHeaders(leave),
             (Headers{{"licguid", "G-7"}, {"content-type", "application/json"}, {"veskwebsrv", "r1"}}));
    // No ping after the leave: the next request to arrive is a marker.
    f.server.clearRequests();
    f.server.on("GET", "/marker", FakeReply::json("{}"));
    // The marker goes out after 50 ms, five ping intervals of 10 ms, so a timer still running
    // would have had time to ping before it.
    QTimer::singleShot(50, [&f] {
        QCoro::waitFor(httpSend(plainHttpClient(), "GET", QUrl(f.server.baseUrl() + QStringLiteral("/marker")), {}));
    });
    QTRY_VERIFY(!f.server.requestsTo("/marker").isEmpty());
    QVERIFY(f.server.requestsTo("/mobile~project/ping").isEmpty());
}

// No timer exists when the leave is called, and the request must go out all the same, here without
// the routing header.
void TestAuthorizationSession::leaveWithoutPing()
{
    SessionFixture f;
    startSession(f, QString());
    f.server.on("GET", "/mobile~project/leave", FakeReply::json("bye"));
    f.auth().getRequestLeave();
    QTRY_COMPARE(f.server.requestsTo("/mobile~project/leave").size(), 1);
    QCOMPARE(ownHeaders(f.server.requests().at(0)),
             (Headers{{"licguid", "G-7"}, {"content-type", "application/json"}}));
}

void TestAuthorizationSession::logoutReturnsToTheFirstRoute()
{
    SessionFixture f;
    Navigator nav;
    // Logout reaches the pages through the context's page host, so the navigator has to be set
    // before the call. Three pages go in, the root and two pushed ones, and only one may remain.
    f.context.setPageHost(&nav);
    nav.setRoot(new QWidget);
    nav.push(new QWidget);
    nav.push(new QWidget);
    f.auth().logout();
    QCOMPARE(nav.pageCount(), 1);
    QVERIFY(f.server.requests().isEmpty()); // nothing is sent
    // The navigator's destructor does not cope with pages left on it.
    delete nav.rootPage();
}

void TestAuthorizationSession::sessionIsActive()
{
    SessionFixture f;
    startSession(f);
    f.server.on("GET", "/mobile~project/info", FakeReply::json("{}"));
    QCoro::waitFor(f.auth().sessionIsActive(nullptr));
    const RecordedRequest r = f.server.requests().at(0);
    // The query really begins with "&", and the comparison is exact, so tidying it up would fail
    // here.
    QCOMPARE(r.query, QByteArray("&LicGUID=G-7&info=3"));
    QCOMPARE(ownHeaders(r), (Headers{{"content-type", "application/json"}, {"smart", "1"}, {"veskwebsrv", "r1"}}));
    f.server.setDropConnections(true);
    QCoro::waitFor(f.auth().sessionIsActive(nullptr)); // a failure is only logged
    QCOMPARE(f.dialogs, QStringList{});
}

void TestAuthorizationSession::clientSharedAndRebuilt()
{
    SessionFixture f;
    // The model, the form engine's session and the parameters must all hold the same client. After
    // a rebuild each one has to be switched, or some requests would keep using the old proxy.
    HttpClient first = f.auth().http;
    QVERIFY(first);
    QCOMPARE(f.form().session().http, first);
    QCOMPARE(f.param().http, first);
    QCOMPARE(httpProxy(*first).type(), QNetworkProxy::NoProxy);

    f.auth().proxyData = ProxyData{QStringLiteral("proxy.local"), QStringLiteral("3128"), QStringLiteral("u"),
                                   QStringLiteral("p"), true};
    QVERIFY(QCoro::waitFor(f.auth().createHttpClient(nullptr)));
    HttpClient second = f.auth().http;
    QVERIFY(second != first);
    QCOMPARE(f.form().session().http, second);
    QCOMPARE(f.param().http, second);
    const QNetworkProxy proxy = httpProxy(*second);
    QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
    QCOMPARE(proxy.hostName(), QStringLiteral("proxy.local"));
    // The port is kept as text in the settings and becomes a number only when the client is built.
    QCOMPARE(proxy.port(), quint16(3128));
    QCOMPARE(proxy.user(), QStringLiteral("u"));
    QCOMPARE(proxy.password(), QStringLiteral("p"));

    // Off: no proxy and no credentials, whatever is filled in.
    f.auth().proxyData.isOn = false;
    QVERIFY(QCoro::waitFor(f.auth().createHttpClient(nullptr)));
    QCOMPARE(httpProxy(*f.auth().http).type(), QNetworkProxy::NoProxy);
    QVERIFY(httpProxy(*f.auth().http).user().isEmpty());

    // A port that is not a number keeps the client and says why.
    HttpClient kept = f.auth().http;
    // "31a" begins with digits but is refused as a whole, not cut down to 31.
    f.auth().proxyData = ProxyData{QStringLiteral("h"), QStringLiteral("31a"), {}, {}, true};
    QVERIFY(!QCoro::waitFor(f.auth().createHttpClient(nullptr)));
    QCOMPARE(f.auth().http, kept);
    QCOMPARE(f.form().session().http, kept);
    QCOMPARE(f.dialogs, QStringList{QStringLiteral("Порт прокси-сервера должен быть числом от 1 до 65535")});
}

// An empty port is accepted and counts as 0, while a typed "0" is refused. Otherwise only plain
// digits from 1 to 65535 pass, so "+80" and "80 80" fail.
void TestAuthorizationSession::proxyPortRules_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("number"); // -1: refused
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("typical") << QStringLiteral("8080") << 8080;
    QTest::newRow("lowest") << QStringLiteral("1") << 1;
    QTest::newRow("highest") << QStringLiteral("65535") << 65535;
    QTest::newRow("zero") << QStringLiteral("0") << -1;
    QTest::newRow("too big") << QStringLiteral("65536") << -1;
    QTest::newRow("negative") << QStringLiteral("-1") << -1;
    QTest::newRow("blank inside") << QStringLiteral("80 80") << -1;
    QTest::newRow("plus sign") << QStringLiteral("+80") << -1;
    QTest::newRow("letters") << QStringLiteral("http") << -1;
}

void TestAuthorizationSession::proxyPortRules()
{
    QFETCH(QString, port);
    QFETCH(int, number);
    SessionFixture f;
    ProxyData data{QStringLiteral("h"), port, {}, {}, true};
    // Turns a missing port number into -1 so that it can be compared with the table.
    QCOMPARE(data.portNumber() ? int(*data.portNumber()) : -1, number);
    f.auth().proxyData = data;
    // An earlier row may have left a record behind, which would make the contains check below pass
    // or fail for the wrong reason.
    AppSettings::remove(StoredRecords::kProxyData);
    QCOMPARE(QCoro::waitFor(f.auth().saveProxy()).ok(), number >= 0 || port.isEmpty());
    QCOMPARE(AppSettings::contains(StoredRecords::kProxyData), number >= 0);
    QCOMPARE(f.dialogs.size(), number >= 0 ? 0 : 1);
}

void TestAuthorizationSession::proxyStorage()
{
    SessionFixture f;
    // The credential store instance takes ownership. The raw pointer is kept only to look at the
    // entries and is valid as long as this store stays installed.
    auto *store = new MemoryCredentialStore;
    CredentialStore::setInstance(std::unique_ptr<CredentialStore>(store));
    AppSettings::remove(StoredRecords::kProxyData);
    AuthorizationModel &a = f.auth();

    // Nothing stored, or "{}": the values stay.
    QCoro::waitFor(a.loadProxy());
    QCOMPARE(a.proxyData.toJson(), ProxyData{}.toJson());
    AppSettings::setValue(StoredRecords::kProxyData, QStringLiteral("{}"));
    QCoro::waitFor(a.loadProxy());
    QCOMPARE(a.proxyData.toJson(), ProxyData{}.toJson());

    a.proxyData = ProxyData{QStringLiteral("p.local"), QStringLiteral("3128"), QStringLiteral("me"),
                            QStringLiteral("s3cret"), true};
    QSignalSpy changed(&a, &AuthorizationModel::changed);
    QVERIFY(QCoro::waitFor(a.saveProxy()));
    QCOMPARE(changed.size(), 1);
    // The JSON in the settings has no password key; the password goes to the credential store
    // under the same record name.
    QCOMPARE(AppSettings::value(StoredRecords::kProxyData),
             QStringLiteral(R"({"host":"p.local","port":"3128","login":"me","isOn":true})"));
    QCOMPARE(store->entries().value(StoredRecords::kProxyData), QStringLiteral("s3cret"));
    // Emptied first, so that whatever appears after loading must have come from storage.
    a.proxyData = ProxyData{};
    QCoro::waitFor(a.loadProxy());
    QCOMPARE(a.proxyData.password, QStringLiteral("s3cret"));
    QVERIFY(a.proxyData.isOn);
    // Stored earlier with its keys sorted: the same settings.
    AppSettings::setValue(StoredRecords::kProxyData,
                          QStringLiteral(R"({"host":"p.local","isOn":true,"login":"me","password":"","port":"3128"})"));
    a.proxyData = ProxyData{};
    QCoro::waitFor(a.loadProxy());
    // An empty password in the JSON gives way to the one in the credential store. The output has
    // the fixed key order whatever order was stored.
    QCOMPARE(a.proxyData.toJson().bytes(),
             QByteArray(R"({"host":"p.local","port":"3128","login":"me","password":"s3cret","isOn":true})"));

    // Stored without "isOn": off. With a password in the JSON: read with it.
    AppSettings::setValue(StoredRecords::kProxyData, QStringLiteral(R"({"host":"x","password":"old"})"));
    QCoro::waitFor(a.loadProxy());
    QVERIFY(!a.proxyData.isOn);
    // The credential store was last given "s3cret", yet "old" is read: a password that is filled
    // in within the JSON wins.
    QCOMPARE(a.proxyData.password, QStringLiteral("old"));
    // Not a JSON object: the values stay.
    AppSettings::setValue(StoredRecords::kProxyData, QStringLiteral("[1]"));
    QCoro::waitFor(a.loadProxy());
    QCOMPARE(a.proxyData.host, QStringLiteral("x"));
}
// A credential store that holds what it was given and refuses every change.
class RefusingCredentialStore final : public CredentialStore {
public:
    explicit RefusingCredentialStore(QHash<QString, QString> entries) : m_entries(std::move(entries)) {}
    QCoro::Task<StoreResult<std::optional<QString>>> read(QString key) override
    {
        // A missing key is a successful read without a value, not a failure. The check is needed
        // because QHash::value would return an empty string, which looks like a stored one.
        if (!m_entries.contains(key))
            co_return std::optional<QString>();
        co_return std::optional<QString>(m_entries.value(key));
    }
    // Writing and removing both fail with the same Locked failure and leave the entries alone, so
    // reads still give the old password.
    QCoro::Task<StoreResult<>> write(QString, QString) override { co_return refused(); }
    QCoro::Task<StoreResult<>> remove(QString) override { co_return refused(); }
    static StoreFailure refused() { return StoreFailure(StoreFailure::Kind::Locked, QStringLiteral("refused")); }

private:
    QHash<QString, QString> m_entries;
};

void TestAuthorizationSession::proxyPasswordRefused()
{
    SessionFixture f;
    AppSettings::remove(StoredRecords::kProxyData);
    AuthorizationModel &a = f.auth();
    a.proxyData =
        ProxyData{QStringLiteral("p.local"), QStringLiteral("3128"), QStringLiteral("me"), QStringLiteral("old"), true};
    QVERIFY(QCoro::waitFor(a.saveProxy()));
    // Taken after a successful save, to compare with what is left after the refused one.
    const QString stored = AppSettings::value(StoredRecords::kProxyData);

    // The store refuses the new password: a failure with its message, and the
    // stored setting stays whole.
    CredentialStore::setInstance(std::make_unique<RefusingCredentialStore>(
        QHash<QString, QString>{{StoredRecords::kProxyData, QStringLiteral("old")}}));
    a.proxyData = ProxyData{QStringLiteral("q.local"), QStringLiteral("8080"), QStringLiteral("you"),
                            QStringLiteral("new"), false};
    QSignalSpy changed(&a, &AuthorizationModel::changed);
    // The refused save must not write the new host and port either, or q.local would be paired
    // with the old password. It shows one message and does not emit changed.
    QVERIFY(!QCoro::waitFor(a.saveProxy()));
    QCOMPARE(f.dialogs, QStringList{QStringLiteral("Не удалось сохранить пароль прокси-сервера")});
    QCOMPARE(changed.size(), 0);
    QCOMPARE(AppSettings::value(StoredRecords::kProxyData), stored);
    a.proxyData = ProxyData{};
    QCoro::waitFor(a.loadProxy());
    // Loading brings back the whole earlier set, p.local with "old" and switched on, with nothing
    // of the refused values mixed in.
    QCOMPARE(a.proxyData.toJson().bytes(),
             QByteArray(R"({"host":"p.local","port":"3128","login":"me","password":"old","isOn":true})"));
}
#endif

QTEST_MAIN(TestAuthorizationSession)
#include "tst_authorization_session.moc"
