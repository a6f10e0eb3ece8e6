/*
 * Drives the start screen against a fake HTTP server and checks what the user sees, what goes over
 * the wire and what is stored afterwards. The tests share one path: build a SigninFixture, set
 * routes, switches and any stored user, put a MyHomePage at the navigator's root, wait for the
 * sign-in screen and tap through it. The set-up comes first because the page starts loading by
 * itself once it is the root. Results that arrive through the event loop are polled with the QTRY
 * macros; the plain checks after them assert what must already hold by then. Settings and the
 * reply timeout outlive a test, so they are reset around each one.
 */
#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "platform/app_settings.h"
#include "app/my_home_page.h"
#include "authorization/authorization.h"
#include "authorization/field_screens/server_url.h"
#include "authorization/home.h"
#include "ui/card_button.h"
#include "ui/link_button.h"
#include "ui/progress_button.h"
#include "ui/signin_app_bar.h"
#include "ui/toggle_switch.h"
#include "authorization/vorna_auth.h"
#include "models/http_factory/http_client_factory.h"
#include "models/http_factory/http_send.h"
#include "models/stored_records.h"
#include "models/theme_model.h"
#include "signin_fixture.h"

#include <functional>
#include "quorvit/await_task.h"
#include "support/test_env.h"

// The sign-in by region on the start screen, against the fake server.
class TestRegionSignIn : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    // Runs before every test function and every data row. A user record or a "vorna_auth" value
    // left by an earlier sign-in would make the next start open on another screen than the region
    // list.
    void init() { QSettings().clear(); }
    // Runs after a failed test too, so the one-second limit that failedSignInSays sets cannot leak
    // into the tests that follow.
    void cleanup() { setReplyTimeoutForTests(std::chrono::milliseconds(0)); }

    void firstStartShowsRegionList();
    void emptyRegionListMessage();
    void regionListNamesARefusedCertificate();
    void esiaCheckNamesARefusedCertificate();
    void developerDrawerSwitches();
    void signInWire();
    void signInTwiceStartsOne();
    void visibleItems_data();
    void visibleItems();
    void storedUserSkipsRegionList();
    void vornaRegionSwitchesStartScreen();
    void changeRegionThroughList();
    void enterWithoutRegion();
    void failedSignInSays_data();
    void failedSignInSays();
    void leavingEndsTheSignIn_data();
    void leavingEndsTheSignIn();
    void longRegionNamesWrap();
    void coveredSignInCatchesUpWhenShown();
};

namespace {

// HOST is a placeholder that regionsFor fills in. The three entries differ on purpose: "gosuslugi"
// 1 offers both ways to sign in, 2 leaves out the login form, and "vorna" leads to the other start
// screen. The "version" 7 comes back as "version=7" in signInWire, and firstStartShowsRegionList
// compares the names in this order, so a change here must be carried over to those tests.
const QByteArray kRegions = R"([{"name":"Тест-регион","host":"HOST","gosuslugi":"1","version":"7"},)"
                            R"({"name":"Скрытый","host":"HOST","hidden":"1","gosuslugi":"2"},)"
                            R"({"name":"Ворна","host":"HOST","vorna":"1"}])";

QByteArray regionsFor(const FakeServer &s)
{
    // The replacement works on a copy, because each fixture has its own server address and the
    // constant must keep its placeholders. All three regions end up pointing at the same fake
    // server.
    QByteArray r = kRegions;
    return r.replace("HOST", s.baseUrl().toUtf8());
}

// Makes the page the navigator's root and returns a plain pointer for looking into it; the tests
// do not delete it. Region routes and stored records have to be in place before the call.
MyHomePage *startScreen(SigninFixture &f)
{
    auto *page = new MyHomePage(&f.context);
    f.nav->setRoot(page);
    return page;
}

// A stored sign-in record for the region at url: the screen opens on "Войти".
void storeRegionUser(const QString &url, const QString &serverName = QStringLiteral("Сохранённый"))
{
    // Leaves "gosuslugi" unset, and the tests that use this record still find the "Войти" button.
    User u;
    u.login = QStringLiteral("petrov");
    u.password = QStringLiteral("secret");
    u.url = url;
    u.serverName = serverName;
    // Blocks until the record is written, so a page started next finds it. A failed QVERIFY only
    // returns from this helper: the test is marked as failed, but the caller goes on.
    QVERIFY(QCoro::waitFor(StoredRecords::saveUser(StoredRecords::kUserData, u)));
}

// Polls for up to five seconds and drops the outcome of the wait, so the result can be null or a
// screen that is still loading. That is why callers check both the pointer and regionListLoaded()
// again. The flag also rises after a load that failed, as emptyRegionListMessage relies on.
Authorization *waitForRegionScreen(MyHomePage *page)
{
    (void)QTest::qWaitFor(
        [page] { return page->authorizationScreen() && page->authorizationScreen()->regionListLoaded(); }, 5000);
    return page->authorizationScreen();
}

} // namespace

// With no stored user and adminMode left alone, the start must show the region cards in the
// standard theme, and a drawer without the developer entries.
void TestRegionSignIn::firstStartShowsRegionList()
{
    SigninFixture f;
    f.regions(regionsFor(f.server));
    MyHomePage *page = startScreen(f);
    Authorization *screen = waitForRegionScreen(page);
    QVERIFY(screen && screen->regionListLoaded());
    QCOMPARE(page->appBar()->title(), QStringLiteral("Личный кабинет"));
    QCOMPARE(f.context.theme().themeType(), ThemeType::standart);
    QVERIFY(screen->findChild<QLabel *>() != nullptr);
    // Every region gets its card, the hidden one included, in list order.
    QStringList cards;
    // findChildren also returns hidden widgets, so each card is tested with isVisibleTo(page),
    // which asks whether it would show if the page did and does not need the window itself on the
    // screen.
    for (CardButton *c : screen->findChildren<CardButton *>())
        if (c->isVisibleTo(page))
            cards << c->text();
    QCOMPARE(cards, (QStringList{QStringLiteral("Тест-регион"), QStringLiteral("Скрытый"), QStringLiteral("Ворна")}));
    bool heading = false;
    for (QLabel *l : screen->findChildren<QLabel *>())
        heading = heading || (l->text() == QStringLiteral("Укажите регион") && l->isVisibleTo(page));
    QVERIFY(heading);
    // No developer entries in the drawer.
    Overlay *drawer = page->openDrawer();
    QVERIFY(!findButton(drawer, QStringLiteral("Мои сертификаты")));
    QVERIFY(!drawer->findChild<QAbstractButton *>(QStringLiteral("modeSwitch")));
    QVERIFY(drawer->findChild<QLabel *>(QStringLiteral("drawerVersion")));
}

// Covers what adminMode adds to the drawer: the certificates entry, the mode switch and, in the
// season, the snow switch.
void TestRegionSignIn::developerDrawerSwitches()
{
    SigninFixture f;
    f.regions(regionsFor(f.server));
    // A fixed day in December keeps the season check independent of the date on which the test
    // runs.
    f.context.theme().setClock([] { return QDate(2026, 12, 20); });
    // Set before the page is built, so no changed() signal is needed;
    // coveredSignInCatchesUpWhenShown has to emit it because there the page already exists.
    f.form().switches().adminMode = true;
    MyHomePage *page = startScreen(f);
    QVERIFY(waitForRegionScreen(page));
    Overlay *drawer = page->openDrawer();
    QVERIFY(findButton(drawer, QStringLiteral("Мои сертификаты")));
    auto *mode = drawer->findChild<ToggleSwitch *>(QStringLiteral("modeSwitch"));
    QVERIFY(mode);
    QCOMPARE(mode->text(), QStringLiteral("лк"));
    QVERIFY(!mode->isChecked());
    // The mode switch flips the sign-in screen and stores nothing.
    mode->click();
    QTRY_VERIFY(page->vornaScreen());
    QVERIFY(f.auth().vornaMode);
    // A stored "1" would make the next start open the vorna screen, so a flip of the switch alone
    // must not write it.
    QVERIFY(AppSettings::value(QStringLiteral("vorna_auth")) != u"1");

    // The snow switch, in the season, shows and flips the stored setting.
    Overlay *again = page->openDrawer();
    auto *snow = again->findChild<ToggleSwitch *>(QStringLiteral("snowSwitch"));
    QVERIFY(snow);
    // The starting value is read, not assumed, so the test checks the flip whatever the default
    // is.
    const bool before = f.context.theme().snowEnabled();
    QCOMPARE(snow->isChecked(), before);
    snow->click();
    QTRY_COMPARE(f.context.theme().snowEnabled(), !before);
    // In the season the snow is visible exactly when the setting is on, so both values must turn
    // together.
    QCOMPARE(f.context.theme().snowVisible(), !before);
}

// A list answered with status 500 must still end the loading, and the failure is told twice: in a
// label on the screen and in a dialog. The two wordings differ slightly ("Ошибка загрузки" against
// "Ошибка при загрузке"), so each text is checked in its own place.
void TestRegionSignIn::emptyRegionListMessage()
{
    SigninFixture f;
    f.server.on("GET", "/regions.json", FakeReply::json("{}", 500));
    MyHomePage *page = startScreen(f);
    Authorization *screen = waitForRegionScreen(page);
    QVERIFY(screen && screen->regionListLoaded());
    bool shown = false;
    for (QLabel *l : screen->findChildren<QLabel *>())
        shown = shown ||
                (l->isVisibleTo(page) &&
                 l->text() == QStringLiteral("Ошибка загрузки списка регионов, проверьте интернет соединение"));
    QVERIFY(shown);
    // The dialog may open after the loaded flag rises, so it is polled, unlike the label.
    QTRY_VERIFY(
        f.dialogTexts().contains(QStringLiteral("Ошибка при загрузке списка регионов, проверьте интернет соединение")));
}

// A region list whose server's certificate is refused: the screen and the
// dialog name the certificate and its cause, not a connection to check.
void TestRegionSignIn::regionListNamesARefusedCertificate()
{
    SigninFixture f;
    FakeServer untrusted;
    // A valid answer is ready behind the certificate. If the client accepted the certificate, the
    // request would be recorded and the cause would be missing from the texts below.
    untrusted.on("GET", "/regions.json", FakeReply::json(R"({"app_version":"any","regions":[]})"));
    QVERIFY(untrusted.startTls());
    // The client takes the address of the region list from this variable, so the very first load
    // goes to the untrusted server. It must be set before startScreen.
    qputenv("LK_REGION_LIST_URL", (untrusted.baseUrl() + QStringLiteral("/regions.json")).toUtf8());
    MyHomePage *page = startScreen(f);
    Authorization *screen = waitForRegionScreen(page);
    QVERIFY(screen && screen->regionListLoaded());
    const QString cause = QStringLiteral("Сертификат сервера не принят: сертификат самоподписанный, ему нет доверия");
    QStringList shown;
    for (QLabel *l : screen->findChildren<QLabel *>())
        if (l->isVisibleTo(page) && l->text().startsWith(QStringLiteral("Ошибка загрузки")))
            shown << l->text();
    // The whole list is compared, not just searched, so a second error label would fail the test
    // as well.
    QCOMPARE(shown, QStringList{QStringLiteral("Ошибка загрузки списка регионов. ") + cause});
    QTRY_COMPARE(f.dialogTexts(), QStringList{QStringLiteral("Ошибка при загрузке списка регионов. ") + cause});
    // The TLS handshake ends before any HTTP is sent, so the server must not have recorded a
    // request.
    QVERIFY(untrusted.requests().isEmpty());
}

// The connection check before the ESIA sign-in names a refused certificate
// (as it names a refusing proxy), not a missing connection; nothing more starts.
void TestRegionSignIn::esiaCheckNamesARefusedCertificate()
{
    SigninFixture f;
    // With "gosuslugi" 1 the region offers the ESIA button that the test taps later.
    f.regions(QByteArray(R"([{"name":"R","host":")") + f.server.baseUrl().toUtf8() + R"(","gosuslugi":"1"}])");
    MyHomePage *page = startScreen(f);
    Authorization *screen = waitForRegionScreen(page);
    QVERIFY(screen && screen->regionListLoaded());
    tap(findButton(screen, QStringLiteral("R")));
    QTRY_VERIFY(findButton(screen, QStringLiteral("Войти через Госуслуги")));
    // The untrusted server comes in only now, after the region list has loaded from the fixture's
    // server. The connection check asks the same list address, so changing the variable makes the
    // check fail and nothing before it.
    FakeServer untrusted;
    untrusted.on("GET", "/regions.json", FakeReply::json(R"({"app_version":"any","regions":[]})"));
    QVERIFY(untrusted.startTls());
    qputenv("LK_REGION_LIST_URL", (untrusted.baseUrl() + QStringLiteral("/regions.json")).toUtf8());
    // Counted before the tap, so the last comparison shows that no sign-in page was pushed after
    // the failed check.
    const int pages = f.nav->pageCount();
    tap(findButton(screen, QStringLiteral("Войти через Госуслуги")));
    QTRY_COMPARE(f.dialogTexts(), QStringList{QStringLiteral(
                                      "Сертификат сервера не принят: сертификат самоподписанный, ему нет доверия")});
    QVERIFY(untrusted.requests().isEmpty());
    QCOMPARE(f.nav->pageCount(), pages);
}

// Follows one sign-in through its requests: the token request, the user info, the entry and the
// client info. Values from one answer must turn up in the next requests: licguid "G-1" becomes
// LicGUID=G-1, and veskwebsrv "srv1" becomes IP=srv1.
void TestRegionSignIn::signInWire()
{
    SigninFixture f;
    f.regions(regionsFor(f.server));
    f.server.on("POST", "/mobile~account", FakeReply::json(R"({"status":"ok","veskwebsrv":"srv1","licguid":"G-1"})"));
    f.server.on("GET", "/mobile~project/GetUserInfo", FakeReply::json(R"({"Name":"u"})"));
    f.enterRoutes();
    MyHomePage *page = startScreen(f);
    Authorization *screen = waitForRegionScreen(page);
    QVERIFY(screen && screen->regionListLoaded());
    tap(findButton(screen, QStringLiteral("Тест-регион")));
    QTRY_VERIFY(findField(screen, QStringLiteral("Логин")));
    typeInto(findField(screen, QStringLiteral("Логин")), QStringLiteral("ivanov"));
    // The quote in the password shows that the request body is escaped as JSON: p"w has to travel
    // as p\"w.
    typeInto(findField(screen, QStringLiteral("Пароль")), QStringLiteral("p\"w"));
    // Drops the region list request made at the start, so the token request is the first entry in
    // targets().
    f.server.clearRequests();
    tap(findButton(screen, QStringLiteral("Войти")));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(f.nav->topPage()), 5000);

    const QList<QByteArray> t = f.server.targets();
    const QList<QByteArray> expected{
        "POST /mobile~account?single=1&version=7",
        "GET /mobile~project/GetUserInfo?LicGUID=G-1&ConfigName=&UserName=",
        "POST /mobile~project/enter?LicGUID=G-1&IP=srv1",
        "GET /mobile~project/SetClientInfo?Comp=" + QUrl::toPercentEncoding(QSysInfo::machineHostName()),
    };
    // Only the first four requests have a fixed order. What follows them is checked with
    // contains(), so further requests or another order there do not break the test.
    QVERIFY(t.size() >= expected.size());
    QCOMPARE(t.mid(0, 4), expected);
    QVERIFY(t.contains("GET /mobile~config/GetSectionBitmap?ID=102&png=1"));
    const RecordedRequest token = f.server.requestsTo("/mobile~account").first();
    QVERIFY(token.body.contains(R"("UserName":"ivanov")"));
    QVERIFY(token.body.contains(R"("Password":"p\"w")"));
    QCOMPARE(f.auth().sections.size(), 2);
    QVERIFY(f.auth().timer);
    // The choice is stored at sign-in, without the password in the clear.
    QCOMPARE(AppSettings::value(QStringLiteral("vorna_auth")), QStringLiteral("0"));
    // The record may still be on its way to the settings when Home is already open, hence the
    // polling.
    QTRY_VERIFY(AppSettings::value(QStringLiteral("userdata")).contains(QStringLiteral("ivanov")));
    // The record is searched for the password in its escaped form, p\"w, which is how JSON text
    // would hold it.
    QVERIFY(!AppSettings::value(QStringLiteral("userdata")).contains(QStringLiteral("p\\\"w")));
    // The password lives in the credential store under the same key as the record. A failed read
    // turns into an empty optional, which is not equal to the expected value, so it fails here
    // too.
    QCOMPARE(awaitTask(CredentialStore::instance().read(QStringLiteral("userdata"))).valueOr({}),
             std::optional<QString>(QStringLiteral("p\"w")));
}

// Further taps on "Войти" during a sign-in must be ignored: one token request goes out and one
// Home page opens.
void TestRegionSignIn::signInTwiceStartsOne()
{
    SigninFixture f;
    f.regions(regionsFor(f.server));
    FakeReply slow = FakeReply::json(R"({"status":"ok","veskwebsrv":"","licguid":"G"})");
    // The delay holds the sign-in open long enough for the extra taps to fall inside it. With an
    // instant answer they could come after the end and prove nothing.
    slow.delayMs = 300;
    f.server.on("POST", "/mobile~account", slow);
    f.server.on("GET", "/mobile~project/GetUserInfo", FakeReply::json("{}"));
    f.enterRoutes();
    MyHomePage *page = startScreen(f);
    Authorization *screen = waitForRegionScreen(page);
    QVERIFY(screen && screen->regionListLoaded());
    tap(findButton(screen, QStringLiteral("Тест-регион")));
    QTRY_VERIFY(findButton(screen, QStringLiteral("Войти")));
    auto *enter = findButton<ProgressButton>(screen, QStringLiteral("Войти"));
    tap(enter);
    // The extra taps wait for the busy state; sent earlier, they would not test the guard.
    QTRY_VERIFY(enter->isBusy());
    tap(enter);
    tap(enter);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(f.nav->topPage()), 5000);
    QCOMPARE(f.server.requestsTo("/mobile~account").size(), 1);
    // The start page and one Home above it. A second sign-in that got through would add another
    // page.
    QCOMPARE(f.nav->pageCount(), 2);
}

// The "gosuslugi" value decides the form: 1 shows the ESIA button and the login form, 2 the ESIA
// button alone, and 0 or an unknown value such as 9 the login form alone. A developer gets both,
// whatever the value.
void TestRegionSignIn::visibleItems_data()
{
    QTest::addColumn<QString>("gosuslugi");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("esia");
    QTest::addColumn<bool>("login");
    QTest::newRow("0") << "0" << false << false << true;
    QTest::newRow("1") << "1" << false << true << true;
    QTest::newRow("2") << "2" << false << true << false;
    QTest::newRow("other") << "9" << false << false << true;
    QTest::newRow("0 developer") << "0" << true << true << true;
    QTest::newRow("1 developer") << "1" << true << true << true;
    QTest::newRow("2 developer") << "2" << true << true << true;
}

void TestRegionSignIn::visibleItems()
{
    QFETCH(QString, gosuslugi);
    QFETCH(bool, admin);
    QFETCH(bool, esia);
    QFETCH(bool, login);
    SigninFixture f;
    f.regions(QByteArray(R"([{"name":"R","host":")") + f.server.baseUrl().toUtf8() + R"(","gosuslugi":")" +
              gosuslugi.toUtf8() + R"("}])");
    f.form().switches().adminMode = admin;
    MyHomePage *page = startScreen(f);
    Authorization *screen = waitForRegionScreen(page);
    QVERIFY(screen && screen->regionListLoaded());
    tap(findButton(screen, QStringLiteral("R")));
    // The button that names the chosen region appears with the rest of the form, so once it is
    // found the comparisons below need no polling.
    QTRY_VERIFY(findButton(screen, QStringLiteral("Поменять регион\nR")));
    // findButton and findField give null for an item that is not shown, so each comparison checks
    // presence and absence alike.
    QCOMPARE(findButton(screen, QStringLiteral("Войти через Госуслуги")) != nullptr, esia);
    QCOMPARE(findButton(screen, QStringLiteral("Войти")) != nullptr, login);
    QCOMPARE(findField(screen, QStringLiteral("Логин")) != nullptr, login);
    QCOMPARE(findField(screen, QStringLiteral("Пароль")) != nullptr, login);
    QCOMPARE(findButton(screen, QStringLiteral("Нет учётной записи? Зарегистрируйтесь")) != nullptr, login);
    // "any" is the expected version: no outdated-version line.
    QVERIFY(!screen->findChild<LinkButton *>(QStringLiteral("versionLine"))->isVisibleTo(page));
}

// A stored user takes the start straight to the login form, filled in from the record, with the
// region's name on the button that changes it.
void TestRegionSignIn::storedUserSkipsRegionList()
{
    SigninFixture f;
    f.regions(regionsFor(f.server));
    User u;
    u.login = QStringLiteral("petrov");
    u.password = QStringLiteral("secret");
    u.url = f.server.baseUrl();
    u.serverName = QStringLiteral("Сохранённый");
    QVERIFY(QCoro::waitFor(StoredRecords::saveUser(StoredRecords::kUserData, u)));
    MyHomePage *page = startScreen(f);
    QTRY_VERIFY(page->authorizationScreen());
    Authorization *screen = page->authorizationScreen();
    QTRY_VERIFY(findField(screen, QStringLiteral("Логин")));
    // The field can exist before the record has been read, so its text is polled. The password is
    // expected to be there by the time the login is.
    QTRY_COMPARE(findField(screen, QStringLiteral("Логин"))->text(), QStringLiteral("petrov"));
    QCOMPARE(findField(screen, QStringLiteral("Пароль"))->text(), QStringLiteral("secret"));
    QCOMPARE(findField(screen, QStringLiteral("Пароль"))->echoMode(), QLineEdit::Password);
    QVERIFY(findButton(screen, QStringLiteral("Поменять регион\nСохранённый")));
}

// Choosing a region marked "vorna" in the list replaces the sign-in screen with the vorna one
// inside the same page.
void TestRegionSignIn::vornaRegionSwitchesStartScreen()
{
    SigninFixture f;
    f.regions(regionsFor(f.server));
    f.server.on("GET", "/mobile~project/getconfiglist", FakeReply::json(R"({"item0":"c"})"));
    // Starting from the dark theme gives the theme check below something to detect; from the
    // standard one it would pass without any reset.
    f.context.theme().changeTheme(ThemeType::dark);
    MyHomePage *page = startScreen(f);
    Authorization *screen = waitForRegionScreen(page);
    QVERIFY(screen && screen->regionListLoaded());
    tap(findButton(screen, QStringLiteral("Ворна")));
    QTRY_VERIFY(page->vornaScreen());
    QCOMPARE(page->appBar()->title(), QStringLiteral("Ворна"));
    QVERIFY(f.auth().vornaMode);
    // A region choice returns the client to the standard theme.
    QCOMPARE(f.context.theme().themeType(), ThemeType::standart);
    // Nothing is stored until a sign-in.
    QVERIFY(!AppSettings::contains(QStringLiteral("vorna_auth")));
}

// Goes through the region list page twice: once back without a choice, which must change nothing,
// and once with a new region, which must rebuild the form.
void TestRegionSignIn::changeRegionThroughList()
{
    SigninFixture f;
    f.regions(regionsFor(f.server));
    MyHomePage *page = startScreen(f);
    Authorization *screen = waitForRegionScreen(page);
    QVERIFY(screen && screen->regionListLoaded());
    tap(findButton(screen, QStringLiteral("Тест-регион")));
    QTRY_VERIFY(findButton(screen, QStringLiteral("Поменять регион\nТест-регион")));
    // The start has already fetched the list, so the test counts from here and expects exactly one
    // more request.
    const int before = f.server.requestsTo("/regions.json").size();
    tap(findButton(screen, QStringLiteral("Поменять регион\nТест-регион")));
    auto *list = qobject_cast<ServerUrl *>(f.nav->topPage());
    QVERIFY(list);
    // The list is downloaded again at each opening.
    QTRY_COMPARE(f.server.requestsTo("/regions.json").size(), before + 1);
    QTRY_VERIFY(findButton(list, QStringLiteral("Скрытый")));
    // Back returns nothing: the region stays.
    tap(findButton(list, QStringLiteral("Назад")));
    QTRY_COMPARE(f.nav->pageCount(), 1);
    QTRY_COMPARE(screen->user().serverName, QStringLiteral("Тест-регион"));
    tap(findButton(screen, QStringLiteral("Поменять регион\nТест-регион")));
    // Going back removed the first list page, so its pointer must not be used again; the new page
    // is fetched from the navigator.
    list = qobject_cast<ServerUrl *>(f.nav->topPage());
    QTRY_VERIFY(findButton(list, QStringLiteral("Скрытый")));
    tap(findButton(list, QStringLiteral("Скрытый")));
    QTRY_COMPARE(screen->user().serverName, QStringLiteral("Скрытый"));
    QCOMPARE(screen->user().gosuslugi, QStringLiteral("2"));
    QTRY_VERIFY(findButton(screen, QStringLiteral("Поменять регион\nСкрытый")));
    // The new region has "gosuslugi" 2, so the login button of the previous region must be gone.
    QVERIFY(!findButton(screen, QStringLiteral("Войти")));
}

// The stored record has an address and a name but no login or password. "Войти" still sends the
// request and leaves the refusal to the server.
void TestRegionSignIn::enterWithoutRegion()
{
    SigninFixture f;
    f.regions(regionsFor(f.server));
    User u;
    u.serverName = QStringLiteral("x");
    u.url = f.server.baseUrl();
    QVERIFY(QCoro::waitFor(StoredRecords::saveUser(StoredRecords::kUserData, u)));
    // The refusal comes with a successful HTTP status; only a "status" other than "ok" tells it
    // apart from a sign-in.
    f.server.on("POST", "/mobile~account", FakeReply::json(R"({"status":"Неверный пароль"})"));
    MyHomePage *page = startScreen(f);
    QTRY_VERIFY(page->authorizationScreen());
    Authorization *screen = page->authorizationScreen();
    QTRY_VERIFY(findButton(screen, QStringLiteral("Войти")));
    tap(findButton(screen, QStringLiteral("Войти")));
    // A refused sign-in shows the server's status and opens nothing.
    QTRY_VERIFY(f.dialogTexts().contains(QStringLiteral("Неверный пароль")));
    QCOMPARE(f.nav->pageCount(), 1);
    // Not polled: the loading flag has to be down by the time the dialog is seen.
    QVERIFY(!f.auth().loading);
}


// The "server" value is a key that failedSignInSays turns into an address and a reply. A refused
// connection and a silent server give the same text, while a 500 and a refused certificate each
// have their own.
void TestRegionSignIn::failedSignInSays_data()
{
    QTest::addColumn<QByteArray>("server"); // how the token request fares
    QTest::addColumn<QString>("text");
    QTest::newRow("the server answers 500") << QByteArray("500") << QStringLiteral("Ошибка 500");
    QTest::newRow("the connection is refused") << QByteArray("refused") << QStringLiteral("Сервер не отвечает!");
    QTest::newRow("the server never answers") << QByteArray("silent") << QStringLiteral("Сервер не отвечает!");
    // Nothing was sent: the cause is named, not a server that does not answer.
    QTest::newRow("the server's certificate is refused")
        << QByteArray("untrusted")
        << QStringLiteral("Сертификат сервера не принят: сертификат самоподписанный, ему нет доверия");
}

// A failed sign-in always says so, a server's error apart from no server;
// the loading flag comes down and "Войти" works again.
void TestRegionSignIn::failedSignInSays()
{
    QFETCH(QByteArray, server);
    QFETCH(QString, text);
    SigninFixture f;
    f.regions(regionsFor(f.server));
    FakeReply token = FakeReply::json("Internal Server Error", 500);
    // Only the "silent" row withholds the answer; in the other rows the same reply would be a 500.
    token.never = server == "silent";
    f.server.on("POST", "/mobile~account", token);
    // A server whose self-signed certificate the client does not trust.
    FakeServer untrusted;
    // The untrusted server has the same route, so a client that accepted its certificate would
    // report "Ошибка 500" and not the expected text.
    untrusted.on("POST", "/mobile~account", token);
    QVERIFY(untrusted.startTls());
    storeRegionUser(server == "refused"     ? FakeServer::refusingBaseUrl()
                    : server == "untrusted" ? untrusted.baseUrl()
                                            : f.server.baseUrl());
    MyHomePage *page = startScreen(f);
    QTRY_VERIFY(page->authorizationScreen());
    Authorization *screen = page->authorizationScreen();
    QTRY_VERIFY(findButton(screen, QStringLiteral("Войти")));
    auto *enter = findButton<ProgressButton>(screen, QStringLiteral("Войти"));
    // A short silence limit for the sign-in only: the start's own requests keep the usual one.
    setReplyTimeoutForTests(std::chrono::milliseconds(1000));
    tap(enter);
    // The limit of 8 seconds is well above the one-second silence limit, so the "silent" row has
    // time to give up and open its dialog.
    QTRY_VERIFY_WITH_TIMEOUT(f.dialogTexts().contains(text), 8000);
    QCOMPARE(f.dialogTexts(), QStringList{text});
    QVERIFY(!f.auth().loading);
    QVERIFY(!enter->isBusy());
    QCOMPARE(f.nav->pageCount(), 1);
    QVERIFY(untrusted.requests().isEmpty());
    // In the two excluded rows the request never reaches the fixture's server, so there is nothing
    // to count. In the others the second tap must bring the count from 1 to 2, which shows that
    // the button works again.
    if (server != "refused" && server != "untrusted") {
        QCOMPARE(f.server.requestsTo("/mobile~account").size(), 1);
        tap(enter);
        QTRY_COMPARE(f.server.requestsTo("/mobile~account").size(), 2);
    }
}

using Leave = std::function<void(SigninFixture &, MyHomePage *)>;
// Lets the function type travel through QVariant, which the test data table uses for its columns.
// It has to stand at global scope, before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(Leave)

void TestRegionSignIn::leavingEndsTheSignIn_data()
{
    QTest::addColumn<Leave>("leave");
    QTest::addColumn<bool>("stays"); // the sign-in screen is still there to sign in again
    QTest::newRow("another region") << Leave([](SigninFixture &f, MyHomePage *page) {
        // "Сохранённый" in the button's text is the default server name from storeRegionUser. A
        // check that fails in this lambda returns from the lambda only, and the test goes on after
        // it.
        Authorization *screen = page->authorizationScreen();
        tap(findButton(screen, QStringLiteral("Поменять регион\nСохранённый")));
        auto *list = qobject_cast<ServerUrl *>(f.nav->topPage());
        QVERIFY(list);
        QTRY_VERIFY(findButton(list, QStringLiteral("Тест-регион")));
        tap(findButton(list, QStringLiteral("Тест-регион")));
        QTRY_COMPARE(f.nav->pageCount(), 1);
    }) << true;
    // A new root replaces the start page, so the page pointer must not be used after this step.
    // The false in this row makes the test return before it would.
    QTest::newRow("the screen goes") << Leave([](SigninFixture &f, MyHomePage *) { f.nav->setRoot(new QWidget); })
                                     << false;
}

// A sign-in whose server never answers ends when the user picks another
// region or leaves the screen: nothing more of it is shown, the loading flag
// comes down and the next "Войти" is not ignored.
void TestRegionSignIn::leavingEndsTheSignIn()
{
    QFETCH(Leave, leave);
    QFETCH(bool, stays);
    SigninFixture f;
    f.regions(regionsFor(f.server));
    FakeReply silent;
    silent.never = true;
    f.server.on("POST", "/mobile~account", silent);
    storeRegionUser(f.server.baseUrl());
    MyHomePage *page = startScreen(f);
    QTRY_VERIFY(page->authorizationScreen());
    QTRY_VERIFY(findButton(page->authorizationScreen(), QStringLiteral("Войти")));
    tap(findButton(page->authorizationScreen(), QStringLiteral("Войти")));
    // Leaving before the request has arrived would test something else, so the test waits until
    // the server holds it unanswered.
    QTRY_VERIFY(f.server.requestsTo("/mobile~account").size() == 1);
    QVERIFY(f.auth().loading);
    leave(f, page);
    QTRY_VERIFY(!f.auth().loading);
    QVERIFY(!f.auth().signingIn());
    // The request itself ended: the client closed its connection, and what
    // that end set off has run by the time the server sees it.
    QTRY_COMPARE(f.server.unansweredClosed(), 1);
    // The client's own count of open requests must agree with the server, or the abandoned one
    // would still be held on this side.
    QCOMPARE(httpRequestsUnderWay(QStringLiteral("/mobile~account")), 0);
    QCOMPARE(f.dialogTexts(), QStringList{});
    if (!stays)
        return;
    Authorization *screen = page->authorizationScreen();
    QTRY_VERIFY(findButton(screen, QStringLiteral("Поменять регион\nТест-регион")));
    // Takes the place of the silent route, so the second sign-in gets an answer at once.
    f.server.on("POST", "/mobile~account", FakeReply::json(R"({"status":"Неверный пароль"})"));
    tap(findButton(screen, QStringLiteral("Войти")));
    QTRY_VERIFY(f.dialogTexts().contains(QStringLiteral("Неверный пароль")));
    // Only the answer of the second sign-in shows.
    QCOMPARE(f.dialogTexts(), QStringList{QStringLiteral("Неверный пароль")});
    // One abandoned request and one answered: the abandoned one is not sent again.
    QCOMPARE(f.server.requestsTo("/mobile~account").size(), 2);
    QVERIFY(!f.auth().loading);
}

// A region name longer than the window wraps inside its card: every card
// stays within the list's width and nothing scrolls sideways.
void TestRegionSignIn::longRegionNamesWrap()
{
    SigninFixture f;
    const QByteArray name = "Государственное бюджетное учреждение Многофункциональный центр предоставления "
                            "государственных и муниципальных услуг Очень Длинной Области";
    f.regions(R"([{"name":")" + name + R"(","host":")" + f.server.baseUrl().toUtf8() +
              R"("},{"name":"Короткий","host":")" + f.server.baseUrl().toUtf8() + R"("}])");
    MyHomePage *page = startScreen(f);
    Authorization *screen = waitForRegionScreen(page);
    QVERIFY(screen && screen->regionListLoaded());
    // Gives the layout a turn of the event loop before the cards are measured.
    QCoreApplication::processEvents();
    QList<CardButton *> cards;
    for (CardButton *c : screen->findChildren<CardButton *>())
        if (c->isVisibleTo(page))
            cards << c;
    QCOMPARE(cards.size(), 2);
    for (QScrollArea *area : screen->findChildren<QScrollArea *>()) {
        if (!area->isVisibleTo(page))
            continue;
        QTRY_VERIFY(area->widget()->width() <= area->viewport()->width());
        QVERIFY(!area->horizontalScrollBar()->isVisible());
        // right() is the last column inside the card, so a card as wide as a 400 pixel viewport
        // has right() 399 and still passes the strict comparison.
        for (CardButton *c : cards)
            QVERIFY(c->geometry().right() < area->viewport()->width());
    }
    // The long name takes more lines, so a taller card; the short one keeps one line.
    QVERIFY2(cards[0]->height() > cards[1]->height(), qPrintable(QString::number(cards[0]->height())));
    // The wrapping must not alter the text itself, since the other tests and the taps find a card
    // by its full name.
    QCOMPARE(cards[0]->text(), QString::fromUtf8(name));
}

// While another page lies on top, the sign-in screen puts off changes of switches and theme, and
// applies them together when it is shown again.
void TestRegionSignIn::coveredSignInCatchesUpWhenShown()
{
    SigninFixture f;
    f.regions(QByteArray(R"([{"name":"R","host":")") + f.server.baseUrl().toUtf8() + R"(","gosuslugi":"0"}])");
    MyHomePage *page = startScreen(f);
    Authorization *screen = waitForRegionScreen(page);
    QVERIFY(screen && screen->regionListLoaded());
    tap(findButton(screen, QStringLiteral("R")));
    QTRY_VERIFY(findButton(screen, QStringLiteral("Войти")));
    // Looked up by object name because the button exists but is hidden: with "gosuslugi" 0 and no
    // adminMode it is not offered.
    auto *esia = screen->findChild<QPushButton *>(QStringLiteral("esiaButton"));
    QVERIFY(esia && !esia->isVisibleTo(page));
    const QString sheetBefore = esia->styleSheet();

    auto *cover = new QWidget;
    f.nav->push(cover);
    QVERIFY(!screen->isVisible());
    f.form().switches().adminMode = true;
    // The switch is a plain field, so assigning it tells nobody; the signal is emitted by hand.
    emit f.form().switches().changed();
    f.context.theme().changeTheme(ThemeType::dark);
    // Runs the event loop once, so that an update queued by the two changes would show up in the
    // checks below.
    QTest::qWait(0);
    // Nothing is restyled or rebuilt beneath the page.
    QVERIFY(esia->isHidden());
    QCOMPARE(esia->styleSheet(), sheetBefore);

    f.nav->removePage(cover);
    QVERIFY(screen->isVisible());
    // Not polled: the catching up must be complete as soon as the screen is visible. The button
    // shows because of adminMode, and its new style sheet comes from the dark theme.
    QVERIFY(esia->isVisible());
    QVERIFY(esia->styleSheet() != sheetBefore);
}

// Builds the test as a program of its own with a QApplication. The include after it brings in the
// meta-object code, which is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestRegionSignIn)
#include "tst_region_signin.moc"
