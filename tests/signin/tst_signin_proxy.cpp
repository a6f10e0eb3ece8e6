/*
 * Checks that the region list and the connection check made before a session go through the user's
 * proxy, and that a list that failed to load can be loaded again without a restart. The fake
 * server tells the two roads apart by the Via header: through the proxy it answers with the list,
 * directly with a 502. Tests that need the proxy read it from the environment and are skipped when
 * its port is not set. The others run without it.
 */
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "platform/app_settings.h"
#include "app/my_home_page.h"
#include "authorization/authorization.h"
#include "authorization/field_screens/server_url.h"
#include "authorization/home.h"
#include "authorization/vorna_auth.h"
#include "form_widgets/form_field_widget/proxy_dialog.h"
#include "models/stored_records.h"
#include "ui/card_button.h"
#include "signin_fixture.h"
#include "support/test_env.h"

// What the sign-in screens send before a session, on a network that reaches
// the servers only through the user's proxy (tinyproxy, started by the test
// script), and the way out of a region list that did not load.
class TestSigninProxy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    // The proxy, the stored user and "vorna_auth" all steer the start, so no test or data row may
    // inherit them.
    void init() { QSettings().clear(); }

    void failedRegionListTriedAgain();
    void failedRegionListThroughTheProxySheet();
    void beforeTheSessionThroughTheProxy_data();
    void beforeTheSessionThroughTheProxy();
};

namespace {

// A proxy adds its name to the Via header, and a direct request does not carry it, so the header
// shows which road was taken.
bool throughProxy(const RecordedRequest &r) { return r.header("via").contains("tinyproxy"); }

// The region list that only the proxy reaches: a direct request gets the
// answer of a network that lets nothing through.
void regionsOnlyThroughProxy(SigninFixture &f)
{
    const QByteArray list =
        R"({"app_version":"any","regions":[{"name":"Через прокси","host":")" + f.server.baseUrl().toUtf8() + R"("}]})";
    // The handler captures the list by value because it runs long after this function has
    // returned.
    f.server.on("GET", "/regions.json", [list](const RecordedRequest &r) {
        return throughProxy(r) ? FakeReply::json(list) : FakeReply::json("blocked", 502);
    });
}

ProxyData testProxy()
{
    // The test for the sheet types in only the four texts and turns the proxy on with the switch;
    // the other test stores the whole record as already switched on.
    return ProxyData{QStringLiteral("127.0.0.1"), qEnvironmentVariable("LK_TEST_PROXY_PORT"),
                     qEnvironmentVariable("LK_TEST_PROXY_USER"), qEnvironmentVariable("LK_TEST_PROXY_PASSWORD"), true};
}

QStringList regionCards(QWidget *screen)
{
    QStringList cards;
    for (CardButton *c : screen->findChildren<CardButton *>())
        if (c->isVisibleTo(screen->window()))
            cards << c->text();
    return cards;
}

// The wait may time out, so the result can be null or not yet loaded. A failed load also counts as
// loaded, which the two tests of the failure depend on.
Authorization *loadedRegionScreen(MyHomePage *page)
{
    (void)QTest::qWaitFor(
        [page] { return page->authorizationScreen() && page->authorizationScreen()->regionListLoaded(); }, 5000);
    return page->authorizationScreen();
}

// Closes the error dialogs the failed list opened.
void closeDialogs(SigninFixture &f)
{
    // Only alert dialogs are closed; other overlays stay. The wait afterwards makes later checks
    // of dialogTexts() speak of new dialogs alone.
    for (Overlay *o : f.nav->overlays())
        if (qobject_cast<AlertDialog *>(o))
            o->done({});
    QTRY_VERIFY(f.dialogTexts().isEmpty());
}

} // namespace

// QSKIP returns from the function it stands in, so the macro belongs directly in a test body,
// before anything is set up, and not in a helper.
#define REQUIRE_TEST_PROXY()                                                                                           \
    if (qEnvironmentVariableIsEmpty("LK_TEST_PROXY_PORT"))                                                             \
    QSKIP("no test proxy (LK_TEST_PROXY_PORT unset)")

// A region list that failed at the first start is loaded again by "Повторить".
void TestSigninProxy::failedRegionListTriedAgain()
{
    SigninFixture f;
    f.server.on("GET", "/regions.json", FakeReply::json("{}", 500));
    auto *page = new MyHomePage(&f.context);
    f.nav->setRoot(page);
    Authorization *screen = loadedRegionScreen(page);
    QVERIFY(screen && screen->regionListLoaded());
    closeDialogs(f);
    QVERIFY(regionCards(screen).isEmpty());
    QVERIFY(findButton(screen, QStringLiteral("Настройки прокси")));
    // Replaces the failing route before the tap, so the second request succeeds where the first
    // got a 500.
    f.regions(R"([{"name":"Второй раз","host":")" + f.server.baseUrl().toUtf8() + R"("}])");
    tap(findButton(screen, QStringLiteral("Повторить")));
    QTRY_COMPARE(regionCards(screen), QStringList{QStringLiteral("Второй раз")});
    QCOMPARE(f.server.requestsTo("/regions.json").size(), 2);
    // With the list the ways out of the failure are gone.
    QVERIFY(!findButton(screen, QStringLiteral("Повторить")));
    QVERIFY(!findButton(screen, QStringLiteral("Настройки прокси")));
    QVERIFY(f.dialogTexts().isEmpty());
}

// From the failed list the user switches the proxy on in its sheet; when the
// sheet closes the list comes through the proxy, without a restart.
void TestSigninProxy::failedRegionListThroughTheProxySheet()
{
    REQUIRE_TEST_PROXY();
    SigninFixture f;
    regionsOnlyThroughProxy(f);
    auto *page = new MyHomePage(&f.context);
    f.nav->setRoot(page);
    Authorization *screen = loadedRegionScreen(page);
    QVERIFY(screen && screen->regionListLoaded());
    closeDialogs(f);
    QVERIFY(regionCards(screen).isEmpty());
    tap(findButton(screen, QStringLiteral("Настройки прокси")));
    auto *sheet = qobject_cast<proxy_dialog::ButtonsContainerWidget *>(f.nav->topOverlay());
    QVERIFY(sheet);
    QTRY_VERIFY(sheet->isLoaded());
    // The edit button is clicked before any typing, since the keys have to land in fields that are
    // open for input.
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("proxyEdit")), Qt::LeftButton);
    const ProxyData proxy = testProxy();
    QTest::keyClicks(sheet->hostController(), proxy.host);
    QTest::keyClicks(sheet->portController(), proxy.port);
    QTest::keyClicks(sheet->loginController(), proxy.login);
    QTest::keyClicks(sheet->passwordController(), proxy.password);
    // The spy is attached before the first save, so it counts both: one from the save button and
    // one from the switch.
    QSignalSpy saved(sheet, &proxy_dialog::ButtonsContainerWidget::saved);
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("proxySave")), Qt::LeftButton);
    QTRY_COMPARE(saved.size(), 1);
    QTest::mouseClick(sheet->switchButton(), Qt::LeftButton);
    QTRY_COMPARE(saved.size(), 2);
    QVERIFY(f.auth().proxyData.isOn);
    // Saving and switching on must not reload the list yet. Only closing the sheet does, which
    // brings the count from 1 to 2.
    QCOMPARE(f.server.requestsTo("/regions.json").size(), 1);
    sheet->done({});
    QTRY_COMPARE(regionCards(screen), QStringList{QStringLiteral("Через прокси")});
    const QList<RecordedRequest> lists = f.server.requestsTo("/regions.json");
    QCOMPARE(lists.size(), 2);
    QVERIFY(throughProxy(lists.last()));
    // The credentials are meant for the proxy alone, so the request that reaches the server must
    // not carry them.
    QVERIFY(!lists.last().hasHeader("proxy-authorization"));
    QVERIFY(f.dialogTexts().isEmpty());
}

void TestSigninProxy::beforeTheSessionThroughTheProxy_data()
{
    // Each road is a place that fetches the region list before a session. "start" opens the region
    // screen; the other two begin at the vorna screen.
    QTest::addColumn<QString>("road");
    QTest::newRow("region list at the start") << QStringLiteral("start");
    QTest::newRow("region list screen") << QStringLiteral("list screen");
    QTest::newRow("connection check of the own-server sign-in") << QStringLiteral("own server");
}

// With the stored proxy on, the region list and the connection check go
// through it as the session's requests do: each reaches the server through
// the proxy, none directly.
void TestSigninProxy::beforeTheSessionThroughTheProxy()
{
    REQUIRE_TEST_PROXY();
    QFETCH(QString, road);
    SigninFixture f;
    regionsOnlyThroughProxy(f);
    // Stored before the page exists, so even its first request has to use the proxy.
    QVERIFY(QCoro::waitFor(StoredRecords::saveProxy(testProxy())));
    if (road == u"start") {
        auto *page = new MyHomePage(&f.context);
        f.nav->setRoot(page);
        Authorization *screen = loadedRegionScreen(page);
        QVERIFY(screen);
        QTRY_COMPARE(regionCards(screen), QStringList{QStringLiteral("Через прокси")});
    } else {
        f.server.on("GET", "/mobile~project/getconfiglist", FakeReply::json(R"({"item0":"Main"})"));
        f.server.on("GET", "/mobile~project/GetUserInfo", FakeReply::json(R"({"Server":"s"})"));
        f.enterRoutes();
        User u;
        u.url = f.server.host();
        u.serverName = QStringLiteral("Свой");
        u.login = QStringLiteral("ivanov");
        u.configName = QStringLiteral("Main");
        u.workplace = QStringLiteral("Касса");
        // This record together with "vorna_auth" set to 1 makes the start open the vorna screen
        // and not the region list.
        QVERIFY(QCoro::waitFor(StoredRecords::saveUser(StoredRecords::kUserDataMob, u)));
        AppSettings::setValue(QStringLiteral("vorna_auth"), QStringLiteral("1"));
        auto *page = new MyHomePage(&f.context);
        f.nav->setRoot(page);
        QTRY_VERIFY(page->vornaScreen());
        VornaAuth *screen = page->vornaScreen();
        // Waits until the screen has asked for its configurations, so the tap below does not come
        // in the middle of the start.
        QTRY_COMPARE(f.server.requestsTo("/mobile~project/getconfiglist").size(), 1);
        if (road == u"list screen") {
            tap(findButton(screen, QStringLiteral("Поменять регион\n Ворна")));
            auto *list = qobject_cast<ServerUrl *>(f.nav->topPage());
            QVERIFY(list);
            QTRY_VERIFY(findButton(list, QStringLiteral("Через прокси")));
        } else {
            tap(findButton(screen, QStringLiteral("Войти")));
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(f.nav->topPage()), 5000);
        }
    }
    const QList<RecordedRequest> lists = f.server.requestsTo("/regions.json");
    // The loop below would pass on an empty list, so at least one request has to be there first.
    QVERIFY(!lists.isEmpty());
    for (const RecordedRequest &r : lists)
        QVERIFY2(throughProxy(r), "a request went past the proxy");
    QVERIFY(f.dialogTexts().isEmpty());
}

QTEST_MAIN(TestSigninProxy)
#include "tst_signin_proxy.moc"
