/*
 * Drives the own-server sign-in and the list of own servers through their widgets, against a fake
 * HTTP server inside the test process, and checks what is shown, stored and sent. A test builds a
 * SigninFixture, registers replies, writes settings or a stored user, and only then opens a page,
 * because a page begins to load and fetch by itself once it is shown. Most work after that is
 * asynchronous, so the checks poll or wait for a signal before they look at a result that must not
 * have happened. The tests share the application settings and the reply timeout, which are put
 * back around each test.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "platform/app_settings.h"
#include "app/my_home_page.h"
#include "authorization/field_screens/list_region.h"
#include "authorization/field_screens/server_addres.h"
#include "authorization/home.h"
#include "ui/signin_app_bar.h"
#include "ui/signin_field.h"
#include "authorization/vorna_auth.h"
#include "authorization/authorization.h"
#include "authorization/field_screens/server_url.h"
#include "models/http_factory/http_send.h"
#include "models/stored_records.h"
#include "signin_fixture.h"
#include "support/test_env.h"

// The own-server sign-in and the own-servers screen.
class TestVornaSignIn : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    // Runs before each test function and before each data row, so the stored user, server list,
    // proxy and mode of one run do not reach the next.
    void init() { QSettings().clear(); }
    // Runs after a failed test too, so the 300 ms that failedSignInSays sets does not shorten the
    // waits of the tests that follow.
    void cleanup() { setReplyTimeoutForTests(std::chrono::milliseconds(0)); }

    void storedModeShowsOwnServerScreen();
    void signInWire();
    void storedProxyBeforeFirstRequest();
    void completionLists();
    // A slot ending in _data is not a test of its own: Qt Test calls it first to fill the table,
    // then runs the slot of the same name once per row.
    void enterTakesTheHighlightedCompletion_data();
    void enterTakesTheHighlightedCompletion();
    void enterWithoutServer();
    void keyOpenedOptionsAreSaid();
    void directSectionPage_data();
    void directSectionPage();
    void ownServersAddEditDelete();
    void deleteWhileEditingClosesForm();
    void unreadableListKeptAside();
    void failedSignInSays_data();
    void failedSignInSays();
    void anotherServerEndsTheSignIn();
    void pickedRegionIsSignedInTo();
    void ownServerAddressChecked();
};

using namespace Qt::StringLiterals;

namespace {

// The mode is written before the page is built, so the page finds it whenever it reads it. Returns
// without waiting for the own-server screen: callers poll vornaScreen(), which is null until then.
MyHomePage *vornaStart(SigninFixture &f)
{
    AppSettings::setValue(QStringLiteral("vorna_auth"), QStringLiteral("1"));
    auto *page = new MyHomePage(&f.context);
    f.nav->setRoot(page);
    return page;
}

// vornaStart once the own-server screen shows; null when it did not.
VornaAuth *vornaScreen(SigninFixture &f)
{
    MyHomePage *page = vornaStart(f);
    // qWaitFor keeps the event loop running while it polls, which the loading behind the screen
    // needs, and gives up after its default of five seconds.
    return QTest::qWaitFor([page] { return page->vornaScreen() != nullptr; }) ? page->vornaScreen() : nullptr;
}

// Registers the replies a whole own-server sign-in needs. The server argument is spliced into the
// JSON without escaping, so it must hold no quote or backslash; it comes back as the VeskWebSrv
// header of the enter request, where "srv 1" is expected as "srv%201".
void ownServerRoutes(SigninFixture &f, const QByteArray &server = "srv 1")
{
    f.regions("[]");
    // The numbering skips item2, and completionLists expects just the two entries before the gap:
    // "x" must not show up.
    f.server.on("GET", "/mobile~project/getconfiglist",
                FakeReply::json(R"({"item0":"Main","item1":"Учёт","item3":"x"})"));
    f.server.on("GET", "/mobile~project/getuserlist", FakeReply::json(R"({"item0":"ivanov","item1":"Petrov"})"));
    f.server.on("GET", "/mobile~project/getworkplacelist", FakeReply::json(R"({"item0":"ЛКмоб","item1":"Касса"})"));
    f.server.on("GET", "/mobile~project/GetUserInfo", FakeReply::json(R"({"Server":")" + server + R"("})"));
    f.enterRoutes();
}

// The stored own servers as "name|host".
QStringList storedServers()
{
    QStringList out;
    // A value that does not decode is returned as the single entry "unreadable", so a comparison
    // fails with that word instead of reading through an empty result.
    const auto list = VornaRegion::decode(AppSettings::value(QStringLiteral("regionList")));
    if (!list)
        return {QStringLiteral("unreadable")};
    for (const VornaRegion &r : *list)
        out << r.name + u'|' + r.host;
    return out;
}

// Key presses that type the text, Cyrillic letters included (keyClicks takes Latin-1 only).
void typeKeys(QWidget *w, const QString &text)
{
    // Goes by UTF-16 unit, one press and release for each. That is enough for Cyrillic, where a
    // letter is one unit; the text carried by the event is what gets typed, as the key code is
    // Key_unknown.
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

CompletionField *completionField(QWidget *screen, const QString &label)
{
    // Matches the whole label, not a part of it, and gives null when no field has it, so callers
    // check the result before use.
    for (CompletionField *c : screen->findChildren<CompletionField *>())
        if (c->field()->label() == label)
            return c;
    return nullptr;
}

// Stores a complete user for the own-server mode, so that the screen opens filled in. Call it
// before the page is made. A QVERIFY that fails here leaves only this helper: the test is marked
// failed but its body runs on.
void storeOwnServer(SigninFixture &f, const QString &workplace = QStringLiteral("Касса"))
{
    User u;
    u.url = f.server.host();
    u.serverName = QStringLiteral("Мой сервер");
    u.login = QStringLiteral("ivanov");
    u.password = QStringLiteral("pw");
    u.configName = QStringLiteral("Main");
    u.workplace = workplace;
    // Blocks until the save has finished, so a page opened next can already load this user.
    QVERIFY(QCoro::waitFor(StoredRecords::saveUser(StoredRecords::kUserDataMob, u)));
}

} // namespace

// No user is stored here, only the mode. That alone must bring up the own-server screen, and the
// ordinary authorization screen must not exist beside it.
void TestVornaSignIn::storedModeShowsOwnServerScreen()
{
    SigninFixture f;
    ownServerRoutes(f);
    MyHomePage *page = vornaStart(f);
    QTRY_VERIFY(page->vornaScreen());
    QCOMPARE(page->appBar()->title(), QStringLiteral("Ворна"));
    QVERIFY(!page->authorizationScreen());
    Overlay *drawer = page->openDrawer();
    // No theme segment in the Vorna mode.
    bool heading = false;
    for (QLabel *l : drawer->findChildren<QLabel *>())
        heading = heading || l->text() == QStringLiteral("Тема приложения");
    QVERIFY(!heading);
    QVERIFY(findButton(page->vornaScreen(), QStringLiteral("Введите параметры для подключения к серверу")));
    QVERIFY(findButton(page->vornaScreen(), QStringLiteral("Поменять регион\n Ворна")));
}

// Follows one successful sign-in over the wire: the order of the requests, their headers and body,
// and then the session it leaves behind.
void TestVornaSignIn::signInWire()
{
    SigninFixture f;
    ownServerRoutes(f);
    storeOwnServer(f);
    VornaAuth *screen = vornaScreen(f);
    QVERIFY(screen);
    // Both waits matter before the tap: the start-up fetch has to be recorded before the record is
    // cleared, and the stored configuration has to be in its field before it is sent.
    QTRY_COMPARE(f.server.requestsTo("/mobile~project/getconfiglist").size(), 1);
    QTRY_COMPARE(screen->configInput(), QStringLiteral("Main"));
    // Forgets the configuration fetch made while the screen opened, so it does not stand among the
    // first four targets compared below.
    f.server.clearRequests();
    tap(findButton(screen, QStringLiteral("Войти")));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(f.nav->topPage()), 5000);

    const QString guid = f.auth().licGUID.isEmpty() ? f.form().session().licGUID : f.form().session().licGUID;
    // The pattern asks for a lowercase UUID without braces. The 1 that opens the third group marks
    // version 1, and 8, 9, a or b at the start of the fourth marks the standard variant.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                .match(guid)
                .hasMatch());
    const QList<QByteArray> t = f.server.targets();
    // Only the first four requests are pinned, so later ones are free to come in any order.
    // GetUserInfo has to precede enter, because its reply supplies the routing value that enter
    // carries in a header.
    QCOMPARE(t.mid(0, 4),
             (QList<QByteArray>{
                 "GET /regions.json",
                 "GET /mobile~project/GetUserInfo?ConfigName=Main&UserName=ivanov",
                 "POST /mobile~project/enter",
                 "GET "
                 "/mobile~project/"
                 "GetSectionList?Simple=1&png=1&theme=%D0%9C%D0%BE%D0%B1%D0%B8%D0%BB%D1%8C%D0%BD%D0%B0%D1%8F&Full=1",
             }));
    // The same id goes with GetUserInfo and with enter, so it must be settled before the first of
    // them is sent and stay unchanged between the two.
    const RecordedRequest info = f.server.requestsTo("/mobile~project/GetUserInfo").first();
    QCOMPARE(info.header("LicGUID"), guid.toUtf8());
    const RecordedRequest enter = f.server.requestsTo("/mobile~project/enter").first();
    const QJsonObject body = QJsonDocument::fromJson(enter.body).object();
    // Compared as parsed objects, so member order and spacing do not matter, while an extra or a
    // missing member fails.
    QCOMPARE(body, (QJsonObject{{u"ConfigName"_s, u"Main"_s},
                                {u"username"_s, u"ivanov"_s},
                                {u"password"_s, u"pw"_s},
                                {u"workplace"_s, u"Касса"_s}}));
    QCOMPARE(enter.header("LicGUID"), guid.toUtf8());
    // A routing value without a colon goes percent-encoded.
    QCOMPARE(enter.header("VeskWebSrv"), QByteArray("srv%201"));
    QCOMPARE(f.form().session().url, QStringLiteral("http://") + f.server.host());
    QCOMPARE(AppSettings::value(QStringLiteral("vorna_auth")), QStringLiteral("1"));
    QVERIFY(f.auth().timer);
}

// Shows that the stored proxy is in force before anything is fetched: even the configuration list
// requested at start-up has to go through it.
void TestVornaSignIn::storedProxyBeforeFirstRequest()
{
    SigninFixture f;
    ownServerRoutes(f);
    storeOwnServer(f);
    // A proxy that reads each request and closes its connection: what goes
    // through it never reaches the server.
    QTcpServer proxy;
    QVERIFY(proxy.listen(QHostAddress::LocalHost));
    QByteArray proxied;
    QObject::connect(&proxy, &QTcpServer::newConnection, &proxy, [&proxy, &proxied] {
        while (QTcpSocket *s = proxy.nextPendingConnection())
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &proxied] {
                // A request may arrive in several pieces, so they are gathered until the text ends
                // with the blank line that closes the headers. That is a whole request only when
                // there is no body, as with this GET. The buffer is shared by all connections.
                proxied += s->readAll();
                if (proxied.endsWith("\r\n\r\n"))
                    s->abort();
            });
    });
    const QString port = QString::number(proxy.serverPort());
    // The port is stored as a JSON string, not a number, which is why it is formatted first and
    // later compared as text.
    AppSettings::setValue(QStringLiteral("proxyData"),
                          QStringLiteral(R"({"host":"127.0.0.1","port":"%1","login":"","isOn":true})").arg(port));
    MyHomePage *page = vornaStart(f);
    QTRY_VERIFY(page->vornaScreen());
    QTRY_COMPARE(f.auth().proxyData.port, port);
    QVERIFY(f.auth().proxyData.isOn);
    // The first request goes to the proxy, and none straight to the server.
    QTRY_VERIFY2(proxied.contains("/mobile~project/getconfiglist"), proxied.constData());
    // Checked only after the proxy has seen the request. Earlier, an empty record could simply
    // mean that nothing had been sent yet.
    QVERIFY(f.server.requestsTo("/mobile~project/getconfiglist").isEmpty());
}

// Covers the three completion fields: how typing filters a list, how an option is taken, and when
// the login and workplace lists are fetched.
void TestVornaSignIn::completionLists()
{
    SigninFixture f;
    ownServerRoutes(f);
    storeOwnServer(f);
    VornaAuth *screen = vornaScreen(f);
    QVERIFY(screen);
    QTRY_COMPARE(f.auth().configList, (QStringList{QStringLiteral("Main"), QStringLiteral("Учёт")}));
    auto fields = screen->findChildren<CompletionField *>();
    CompletionField *config = nullptr, *login = nullptr, *workplace = nullptr;
    // The third field is found by elimination: whatever is neither the configuration nor the login
    // lands in workplace, so a fourth completion field on this screen would upset the choice.
    for (CompletionField *c : fields) {
        if (c->field()->label() == QStringLiteral("Конфигурация"))
            config = c;
        else if (c->field()->label() == QStringLiteral("Логин"))
            login = c;
        else
            workplace = c;
    }
    QVERIFY(config && login && workplace);
    // Typing filters case-insensitively, anywhere in the entry.
    config->field()->setFocus();
    config->field()->clear();
    // "ai" stands inside "Main" and not in "Учёт", so one option remains, found in the middle of
    // the word.
    QTest::keyClicks(config->field(), QStringLiteral("ai"));
    QTRY_COMPARE(config->shownOptions(), QStringList{QStringLiteral("Main")});
    // The filter is called directly because keyClicks cannot type Cyrillic. Upper-case "УЧ" has to
    // match "Учёт", so case folding must work beyond Latin letters.
    QCOMPARE(CompletionField::filter(f.auth().configList, QStringLiteral("УЧ")), QStringList{QStringLiteral("Учёт")});
    // An empty text filters nothing out and keeps the order of the list.
    QCOMPARE(CompletionField::filter(f.auth().configList, QString()), f.auth().configList);
    // Emits the list's signal directly instead of aiming a mouse click at the row. Row 0 is
    // "Main", the only one the filter left.
    config->options()->itemClicked(config->options()->item(0));
    QCOMPARE(screen->configInput(), QStringLiteral("Main"));

    // A tap on "Логин" fetches the user list once until the field gains focus again.
    QTest::mouseClick(login->field(), Qt::LeftButton);
    QTRY_COMPARE(f.server.requestsTo("/mobile~project/getuserlist").size(), 1);
    QCOMPARE(f.server.requestsTo("/mobile~project/getuserlist").first().target(),
             QByteArray("/mobile~project/getuserlist?ConfigName=Main"));
    // The field still has the focus from the first tap, so this one must not fetch. The tap on the
    // workplace that follows takes the focus away, which is what lets a later tap on "Логин" fetch
    // again.
    QTest::mouseClick(login->field(), Qt::LeftButton);
    QTest::mouseClick(workplace->field(), Qt::LeftButton);
    // The workplace list's fetch comes after the second tap on "Логин", which fetched nothing.
    QTRY_COMPARE(f.server.requestsTo("/mobile~project/getworkplacelist").size(), 1);
    QCOMPARE(f.server.requestsTo("/mobile~project/getuserlist").size(), 1);
    // The workplace request names the user as well as the configuration; "ivanov" comes from the
    // stored user, as nothing was typed into the login field.
    QCOMPARE(f.server.requestsTo("/mobile~project/getworkplacelist").first().target(),
             QByteArray("/mobile~project/getworkplacelist?ConfigName=Main&UserName=ivanov"));
    // Coming back from the workplace field gives "Логин" the focus anew, so the count goes from
    // one to two.
    QTest::mouseClick(login->field(), Qt::LeftButton);
    QTRY_COMPARE(f.server.requestsTo("/mobile~project/getuserlist").size(), 2);
    // Before a sign-in there is no session id to send, so the header reads as empty.
    QCOMPARE(f.server.requestsTo("/mobile~project/getuserlist").first().header("LicGUID"), QByteArray());
}

void TestVornaSignIn::enterTakesTheHighlightedCompletion_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("downs");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("member"); // of the enter body
    QTest::addColumn<QString>("next");   // where focus goes on
    // "Уч" leaves "Учёт" alone in the list, so one Down reaches it.
    QTest::newRow("configuration") << u"Конфигурация"_s << u"Уч"_s << 1 << u"Учёт"_s << u"ConfigName"_s << u"Логин"_s;
    // "v" occurs in both "ivanov" and "Petrov", so both stay listed in their order and the second
    // Down lands on "Petrov". This row would catch an Enter that took the first option regardless.
    QTest::newRow("login, second option") << u"Логин"_s << u"v"_s << 2 << u"Petrov"_s << u"username"_s << u"Пароль"_s;
    // "ка" matches "Касса" whatever the case, but not "ЛКмоб", where the "К" is followed by "м".
    // This is the last field, so the focus goes on to the button.
    QTest::newRow("workplace") << u"Рабочее место"_s << u"ка"_s << 1 << u"Касса"_s << u"workplace"_s << u"Войти"_s;
}

// Down into a field's options and Enter on one takes that option into the
// field and moves on to the next field; nothing is sent with the half-typed
// text, and the next "Войти" signs in with the option chosen.
void TestVornaSignIn::enterTakesTheHighlightedCompletion()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, downs);
    QFETCH(QString, chosen);
    QFETCH(QString, member);
    QFETCH(QString, next);
    SigninFixture f;
    ownServerRoutes(f);
    storeOwnServer(f);
    VornaAuth *screen = vornaScreen(f);
    QVERIFY(screen);
    // focusWidget() is null while no window of the application is active, and the key presses
    // below are sent to it.
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QTRY_COMPARE(f.auth().configList.size(), 2);
    CompletionField *c = completionField(screen, field);
    QVERIFY(c);
    // A tap fetches the field's list when it has one to fetch.
    QTest::mouseClick(c->field(), Qt::LeftButton);
    // A reference to the model's own list, not a copy, so the retry below can see the reply
    // arrive. Each of the three lists ends up with two entries.
    const QStringList &list = field == u"Логин"           ? f.auth().userList
                              : field == u"Рабочее место" ? f.auth().workplaceList
                                                          : f.auth().configList;
    QTRY_COMPARE(list.size(), 2);
    // The field already holds the stored value. With it selected, the typed text replaces it
    // instead of being added to it.
    c->field()->selectAll();
    typeKeys(c->field(), typed);
    QTRY_VERIFY(c->shownOptions().contains(chosen));
    // Cleared after the lists have come and before the first key, so the counts at the end cover
    // both the Enter and the tap on "Войти".
    f.server.clearRequests();
    // Each key goes to whatever has the focus at that moment, since Down can move it from the
    // field into the options.
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(c->field()->text(), chosen);
    QVERIFY(c->shownOptions().isEmpty());
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(accessibleName(QApplication::focusWidget()), next);
    tap(findButton(screen, QStringLiteral("Войти")));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(f.nav->topPage()), 5000);
    // The Enter on the option sent nothing: one sign-in, with the option.
    QCOMPARE(f.server.requestsTo("/mobile~project/GetUserInfo").size(), 1);
    const QList<RecordedRequest> enter = f.server.requestsTo("/mobile~project/enter");
    QCOMPARE(enter.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(enter.first().body).object().value(member).toString(), chosen);
}

// Options opened by Alt+Down are said by the field, which keeps the focus
// (as its new description, which a screen reader reads out); taken, the
// description goes; the server chosen is said by the link that chooses it.
void TestVornaSignIn::keyOpenedOptionsAreSaid()
{
    SigninFixture f;
    ownServerRoutes(f);
    storeOwnServer(f);
    VornaAuth *screen = vornaScreen(f);
    QVERIFY(screen);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QTRY_COMPARE(f.auth().configList.size(), 2);
    QVERIFY(findButton(screen, QStringLiteral("Введите параметры для подключения к серверу")));
    // The button keeps the same name whether or not a server is chosen; the server is told in its
    // description, which is what is checked here.
    QVERIFY(findButton(screen, QStringLiteral("Введите параметры для подключения к серверу"))
                ->accessibleDescription()
                .startsWith(QStringLiteral("Подключение к ")));
    CompletionField *c = completionField(screen, QStringLiteral("Конфигурация"));
    QVERIFY(c);
    c->field()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(c->field()->hasFocus());
    c->field()->clear();
    // Emptying the field must not announce anything by itself. Without this check, the description
    // read after Alt+Down could have been there before.
    QVERIFY(c->field()->accessibleDescription().isEmpty());
    QTest::keyClick(c->field(), Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(!c->shownOptions().isEmpty());
    // The text is built from the options shown. With the field empty the whole configuration list
    // passes the filter, so here it speaks of 2 options, the first being "Main".
    QCOMPARE(c->field()->accessibleDescription(), QStringLiteral("Открыт список, вариантов: %1, первый: %2")
                                                      .arg(c->shownOptions().size())
                                                      .arg(c->shownOptions().first()));
    QTest::keyClick(c->field(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(c->shownOptions().isEmpty());
    QVERIFY(c->field()->accessibleDescription().isEmpty());
}

// With no stored user there is no server to sign in to. The attempt has to stop at the message: no
// new session id, and no user record written.
void TestVornaSignIn::enterWithoutServer()
{
    SigninFixture f;
    ownServerRoutes(f);
    MyHomePage *page = vornaStart(f);
    QTRY_VERIFY(page->vornaScreen());
    // Remembered instead of assumed empty, so the check below says only that the tap did not
    // change it.
    const QString before = f.auth().licGUID;
    tap(findButton(page->vornaScreen(), QStringLiteral("Войти")));
    QTRY_VERIFY(f.dialogTexts().contains(QStringLiteral("Не указан сервер!")));
    QCOMPARE(f.auth().licGUID, before);
    QVERIFY(!AppSettings::contains(QStringLiteral("userdatamob")));
}

// Two things open the section page directly: the workplace "ЛКмоб" spelled exactly so, or a reply
// with a single section. In lower case, "лкмоб" with three sections meets neither and leads to
// Home.
void TestVornaSignIn::directSectionPage_data()
{
    QTest::addColumn<QString>("workplace");
    QTest::addColumn<QByteArray>("sections");
    QTest::addColumn<bool>("direct");
    const QByteArray three = R"({"Sections":[{"ID":"1","Name":"a"},{"ID":"2","Name":"b"},{"ID":"3","Name":"c"}]})";
    QTest::newRow("ЛКмоб, three sections") << QStringLiteral("ЛКмоб") << three << true;
    QTest::newRow("лкмоб, three sections") << QStringLiteral("лкмоб") << three << false;
    QTest::newRow("one section") << QStringLiteral("Касса") << QByteArray(R"({"Sections":[{"ID":"1","Name":"a"}]})")
                                 << true;
}

void TestVornaSignIn::directSectionPage()
{
    QFETCH(QString, workplace);
    QFETCH(QByteArray, sections);
    QFETCH(bool, direct);
    SigninFixture f;
    ownServerRoutes(f, "host:8080");
    // Registered after ownServerRoutes, so that the row's sections are answered in place of the
    // default ones.
    f.enterRoutes(sections);
    storeOwnServer(f, workplace);
    MyHomePage *page = vornaStart(f);
    QTRY_VERIFY(page->vornaScreen());
    VornaAuth *screen = page->vornaScreen();
    // The stored workplace loads after the screen appears and decides which page opens, so the tap
    // waits for it.
    QTRY_COMPARE(screen->workplaceInput(), workplace);
    tap(findButton(screen, QStringLiteral("Войти")));
    QTRY_COMPARE_WITH_TIMEOUT(f.nav->pageCount(), 2, 5000);
    // Two pages on the stack mean the sign-in went through, whichever page it opened. A null cast
    // means the top one is not Home, which must be so exactly in the direct rows.
    QCOMPARE(qobject_cast<Home *>(f.nav->topPage()) == nullptr, direct);
    // A routing value with a colon goes unchanged.
    QCOMPARE(f.server.requestsTo("/mobile~project/enter").first().header("VeskWebSrv"), QByteArray("host:8080"));
    if (!direct)
        return;
    // Closing the section page opened directly ends the session.
    f.nav->pop();
    // With no Home underneath, leaving the section page has to sign out: one leave request, the
    // sections dropped, and the timer either gone or stopped.
    QTRY_COMPARE(f.server.requestsTo("/mobile~project/leave").size(), 1);
    QVERIFY(f.auth().sections.isEmpty());
    QVERIFY(!f.auth().timer || !f.auth().timer->isActive());
}

// Takes two servers through their whole life on the screen: added, one renamed, one picked for
// signing in, both deleted. The steps build on each other, so their order matters.
void TestVornaSignIn::ownServersAddEditDelete()
{
    SigninFixture f;
    ownServerRoutes(f);
    MyHomePage *page = vornaStart(f);
    QTRY_VERIFY(page->vornaScreen());
    tap(findButton(page->vornaScreen(), QStringLiteral("Введите параметры для подключения к серверу")));
    auto *servers = qobject_cast<ServerAddres *>(f.nav->topPage());
    QVERIFY(servers);
    QVERIFY(findButton(servers, QStringLiteral("Добавить новый сервер")));
    tap(findButton(servers, QStringLiteral("Добавить новый сервер")));
    typeInto(findField(servers, QStringLiteral("Название сервера")), QStringLiteral("Local"));
    typeInto(findField(servers, QStringLiteral("Адрес сервера, без 'http'")), f.server.host());
    tap(findButton(servers, QStringLiteral("Сохранить сервер")));
    QCOMPARE(storedServers(), QStringList{QStringLiteral("Local|") + f.server.host()});
    // A new entry starts empty.
    tap(findButton(servers, QStringLiteral("Добавить новый сервер")));
    QCOMPARE(findField(servers, QStringLiteral("Название сервера"))->text(), QString());
    QCOMPARE(findField(servers, QStringLiteral("Адрес сервера, без 'http'"))->text(), QString());
    typeInto(findField(servers, QStringLiteral("Название сервера")), QStringLiteral("Second"));
    typeInto(findField(servers, QStringLiteral("Адрес сервера, без 'http'")), f.server.host());
    tap(findButton(servers, QStringLiteral("Сохранить сервер")));
    QCOMPARE(f.auth().listRegion.size(), 2);
    // Edit the first in place.
    QList<QAbstractButton *> edits;
    // The prefix with its colon picks out the buttons of the rows and passes over the form's own
    // "Изменить сервер". isVisibleTo leaves out buttons that are hidden within the page.
    for (QAbstractButton *b : servers->findChildren<QAbstractButton *>())
        if (accessibleName(b).startsWith(QStringLiteral("Изменить: ")) && b->isVisibleTo(servers))
            edits << b;
    QCOMPARE(edits.size(), 2);
    tap(edits[0]);
    QVERIFY(servers->editFormShown());
    typeInto(findField(servers, QStringLiteral("Название сервера")), QStringLiteral("First"));
    tap(findButton(servers, QStringLiteral("Изменить сервер")));
    // The new name stands at index 0 and "Second" is still at index 1, so the entry was changed
    // where it stood and not removed and added again.
    QCOMPARE(f.auth().listRegion[0].name, QStringLiteral("First"));
    QCOMPARE(f.auth().listRegion[1].name, QStringLiteral("Second"));
    // Pick the first: the sign-in screen takes its name and fetches its configurations.
    const int configs = f.server.requestsTo("/mobile~project/getconfiglist").size();
    // A row's button is named by the server's name and host on two lines, so this finds the
    // renamed entry with its address unchanged.
    tap(findButton(servers, QStringLiteral("First\n") + f.server.host()));
    QTRY_COMPARE(f.nav->pageCount(), 1);
    QTRY_COMPARE(page->vornaScreen()->user().serverName, QStringLiteral("First"));
    QTRY_COMPARE(f.server.requestsTo("/mobile~project/getconfiglist").size(), configs + 1);
    // Delete both: the stored list is empty.
    tap(findButton(page->vornaScreen(), QStringLiteral("Введите параметры для подключения к серверу")));
    // Picking a server closed the earlier page, so the pointer has to be taken again from the page
    // now on top.
    servers = qobject_cast<ServerAddres *>(f.nav->topPage());
    // Each row's buttons name its server.
    QTRY_VERIFY(findButton(servers, QStringLiteral("Удалить: First")));
    QVERIFY(findButton(servers, QStringLiteral("Изменить: Second")));
    tap(findButton(servers, QStringLiteral("Удалить: First")));
    tap(findButton(servers, QStringLiteral("Удалить: Second")));
    // Deleting the last entry stores an empty array; the key itself stays.
    QCOMPARE(AppSettings::value(QStringLiteral("regionList")), QStringLiteral("[]"));
    // Going back returns nothing.
    tap(findButton(servers, QStringLiteral("Назад")));
    QTRY_COMPARE(f.nav->pageCount(), 1);
    // The sign-in screen keeps the server picked earlier, although its entry has since been
    // deleted from the list.
    QCOMPARE(page->vornaScreen()->user().serverName, QStringLiteral("First"));
}

void TestVornaSignIn::deleteWhileEditingClosesForm()
{
    SigninFixture f;
    // Stored directly, past the form, so the hosts "1" and "2" need only be told apart.
    AppSettings::setValue(QStringLiteral("regionList"),
                          QStringLiteral(R"([{"name":"a","host":"1"},{"name":"b","host":"2"}])"));
    auto *servers = new ServerAddres(&f.context);
    f.nav->setRoot(servers);
    QTRY_COMPARE(f.auth().listRegion.size(), 2);
    QList<QAbstractButton *> edits, deletes;
    for (QAbstractButton *b : servers->findChildren<QAbstractButton *>()) {
        if (!b->isVisibleTo(servers))
            continue;
        if (accessibleName(b).startsWith(QStringLiteral("Изменить: ")))
            edits << b;
        if (accessibleName(b).startsWith(QStringLiteral("Удалить: ")))
            deletes << b;
    }
    tap(edits[1]);
    QVERIFY(servers->editFormShown());
    QCOMPARE(servers->editIndex(), 1);
    // Row "b" is being edited at index 1. Removing row "a" moves "b" to index 0 and leaves a list
    // of one, so index 1 no longer names anything.
    tap(deletes[0]);
    // The form would now stand under a row that no longer exists.
    QVERIFY(!servers->editFormShown());
    QVERIFY(!findButton(servers, QStringLiteral("Изменить сервер")));
    QCOMPARE(f.auth().listRegion.size(), 1);
    // Indexes outside the list change nothing.
    list_region::editRegion(f.auth(), 1, QStringLiteral("x"), QStringLiteral("y"));
    list_region::deleteRegion(f.auth(), 5);
    QCOMPARE(storedServers(), QStringList{QStringLiteral("b|2")});
}

void TestVornaSignIn::unreadableListKeptAside()
{
    SigninFixture f;
    // The name is a number where text is expected, so the JSON is well formed but does not decode
    // as a list of servers.
    AppSettings::setValue(QStringLiteral("regionList"), QStringLiteral(R"([{"name":1}])"));
    // Each load and save notifies once, the list already stored when it does.
    QList<QStringList> storedWhenNotified;
    // The connection's context object. Declared after the list the lambda fills, it is destroyed
    // first, which ends the connection while that list still exists.
    QObject listening;
    connect(&f.auth(), &AuthorizationModel::changed, &listening,
            [&storedWhenNotified] { storedWhenNotified << storedServers(); });
    list_region::loadListRegion(f.auth());
    QVERIFY(f.auth().listRegion.isEmpty());
    QCOMPARE(storedWhenNotified.size(), 1);
    // The empty name and host are stored as given, which reads back as "|". This save overwrites
    // the unreadable value, so the backup has to be made by then.
    list_region::saveListRegion(f.auth(), QString(), QString());
    QCOMPARE(storedServers(), QStringList{QStringLiteral("|")});
    QCOMPARE(storedWhenNotified.size(), 2);
    QCOMPARE(storedWhenNotified.last(), QStringList{QStringLiteral("|")});
    QCOMPARE(f.auth().listRegion.size(), 1);
    // The old text must survive unchanged under the backup key after the new list has taken its
    // place.
    QCOMPARE(AppSettings::value(list_region::kBackupKey), QStringLiteral(R"([{"name":1}])"));
}

// Four ways for GetUserInfo to fail. A refused connection and a server that stays silent give the
// user the same message; an error status is shown as its bare number.
void TestVornaSignIn::failedSignInSays_data()
{
    QTest::addColumn<QByteArray>("server"); // how GetUserInfo fares
    QTest::addColumn<QString>("text");
    QTest::newRow("the server answers 500") << QByteArray("500") << QStringLiteral("500");
    QTest::newRow("the connection is refused") << QByteArray("refused") << QStringLiteral("Сервер не отвечает!");
    QTest::newRow("the server never answers") << QByteArray("silent") << QStringLiteral("Сервер не отвечает!");
    QTest::newRow("a reply that does not read")
        << QByteArray("unreadable") << QStringLiteral("Не удалось прочитать ответ сервера");
}

// A failed own-server sign-in says so; the enter request is not sent and the
// loading flag comes down.
void TestVornaSignIn::failedSignInSays()
{
    QFETCH(QByteArray, server);
    QFETCH(QString, text);
    // Lets the silent row time out well within the five seconds allowed for the signal below.
    setReplyTimeoutForTests(std::chrono::milliseconds(300));
    SigninFixture f;
    ownServerRoutes(f);
    // Only the rows "500" and "unreadable" ever read this reply. The silent row withholds it, and
    // the refused row never reaches this server.
    FakeReply info = FakeReply::json(server == "500" ? "{}" : "<html>", server == "500" ? 500 : 200);
    info.never = server == "silent";
    f.server.on("GET", "/mobile~project/GetUserInfo", info);
    storeOwnServer(f);
    if (server == "refused") {
        // The result is dereferenced without a check, which holds because storeOwnServer has just
        // saved a user under this key.
        User u = *QCoro::waitFor(StoredRecords::loadUser(StoredRecords::kUserDataMob));
        // Cuts off the scheme, since the stored address is a bare host and port.
        u.url = FakeServer::refusingBaseUrl().mid(QStringLiteral("http://").size());
        QVERIFY(QCoro::waitFor(StoredRecords::saveUser(StoredRecords::kUserDataMob, u)));
    }
    VornaAuth *screen = vornaScreen(f);
    QVERIFY(screen);
    // In the refused row no list can be fetched, so "Main" has to come from the stored user.
    QTRY_COMPARE(screen->configInput(), QStringLiteral("Main"));
    // Set up before the tap so that it is listening when the sign-in ends. The wait that follows
    // counts only a signal that arrives while it is waiting.
    QSignalSpy finished(screen, &VornaAuth::signInFinished);
    tap(findButton(screen, QStringLiteral("Войти")));
    QVERIFY(finished.wait(5000));
    // Compares the whole list of dialogs, so a second message about the same failure would fail as
    // well.
    QTRY_COMPARE(f.dialogTexts(), QStringList{text});
    QVERIFY(!f.auth().loading);
    QVERIFY(f.server.requestsTo("/mobile~project/enter").isEmpty());
    QCOMPARE(f.nav->pageCount(), 1);
}

// Choosing another own server while a sign-in waits for a silent server ends
// that sign-in: no message, the loading flag down, and the next "Войти"
// signs in to the server chosen.
void TestVornaSignIn::anotherServerEndsTheSignIn()
{
    SigninFixture f;
    ownServerRoutes(f);
    FakeServer other;
    QVERIFY(other.start());
    other.on("GET", "/mobile~project/getconfiglist", FakeReply::json(R"({"item0":"Main"})"));
    other.on("GET", "/mobile~project/GetUserInfo", FakeReply::json(R"({"Server":"b"})"));
    // An error in the enter reply keeps the sign-in screen open, and its text shows which server
    // answered.
    other.on("POST", "/mobile~project/enter", FakeReply::json(R"({"error":{"content":"Нет доступа"}})"));
    FakeReply silent;
    silent.never = true;
    f.server.on("GET", "/mobile~project/GetUserInfo", silent);
    storeOwnServer(f);
    AppSettings::setValue(QStringLiteral("regionList"),
                          QStringLiteral(R"([{"name":"Другой","host":"%1"}])").arg(other.host()));
    VornaAuth *screen = vornaScreen(f);
    QVERIFY(screen);
    QTRY_COMPARE(screen->configInput(), QStringLiteral("Main"));
    tap(findButton(screen, QStringLiteral("Войти")));
    // The request has to be at the silent server before another one is picked; otherwise there
    // would be no running sign-in to end.
    QTRY_COMPARE(f.server.requestsTo("/mobile~project/GetUserInfo").size(), 1);
    QVERIFY(f.auth().loading);
    tap(findButton(screen, QStringLiteral("Введите параметры для подключения к серверу")));
    auto *servers = qobject_cast<ServerAddres *>(f.nav->topPage());
    QVERIFY(servers);
    QTRY_VERIFY(findButton(servers, QStringLiteral("Другой\n") + other.host()));
    tap(findButton(servers, QStringLiteral("Другой\n") + other.host()));
    QTRY_COMPARE(f.nav->pageCount(), 1);
    QTRY_VERIFY(!f.auth().loading);
    QVERIFY(!f.auth().signingIn());
    // The silent request ended: the client closed its connection.
    QTRY_COMPARE(f.server.unansweredClosed(), 1);
    QCOMPARE(f.dialogTexts(), QStringList{});
    tap(findButton(screen, QStringLiteral("Войти")));
    QTRY_VERIFY(f.dialogTexts().contains(QStringLiteral("Нет доступа")));
    // The line above waits for the message; this one makes sure that it is the only one, so the
    // sign-in that was ended has still said nothing.
    QCOMPARE(f.dialogTexts(), QStringList{QStringLiteral("Нет доступа")});
    QCOMPARE(other.requestsTo("/mobile~project/enter").size(), 1);
    // The first sign-in never got past GetUserInfo, so the server given up must not have received
    // an enter request.
    QVERIFY(f.server.requestsTo("/mobile~project/enter").isEmpty());
    QVERIFY(!f.auth().loading);
}

// A region picked under "Поменять регион" on the own-server screen leaves the
// Vorna mode, and the sign-in by region signs in to that region, not to the
// one stored before.
void TestVornaSignIn::pickedRegionIsSignedInTo()
{
    SigninFixture f;
    ownServerRoutes(f);
    FakeServer picked;
    QVERIFY(picked.start());
    // A refusal is enough here: its text proves which server was asked, without the replies a full
    // sign-in would need.
    picked.on("POST", "/mobile~account", FakeReply::json(R"({"status":"Неверный пароль"})"));
    f.regions(R"([{"name":"Новый","host":")" + picked.baseUrl().toUtf8() + R"("}])");
    User stored;
    // The record for the sign-in by region holds the address with its scheme, unlike the
    // own-server record, which holds a bare host.
    stored.url = f.server.baseUrl();
    stored.serverName = QStringLiteral("Старый");
    stored.login = QStringLiteral("petrov");
    QVERIFY(QCoro::waitFor(StoredRecords::saveUser(StoredRecords::kUserData, stored)));
    MyHomePage *page = vornaStart(f);
    QTRY_VERIFY(page->vornaScreen());
    tap(findButton(page->vornaScreen(), QStringLiteral("Поменять регион\n Ворна")));
    auto *list = qobject_cast<ServerUrl *>(f.nav->topPage());
    QVERIFY(list);
    QTRY_VERIFY(findButton(list, QStringLiteral("Новый")));
    tap(findButton(list, QStringLiteral("Новый")));
    // The page swaps the own-server screen for the ordinary one once a region is picked, which
    // shows that the mode was left.
    QTRY_VERIFY(page->authorizationScreen());
    Authorization *screen = page->authorizationScreen();
    QTRY_VERIFY(findButton(screen, QStringLiteral("Поменять регион\nНовый")));
    QCOMPARE(screen->user().url, picked.baseUrl());
    // The stored login stays; the region is the one picked.
    QCOMPARE(findField(screen, QStringLiteral("Логин"))->text(), QStringLiteral("petrov"));
    tap(findButton(screen, QStringLiteral("Войти")));
    QTRY_VERIFY(f.dialogTexts().contains(QStringLiteral("Неверный пароль")));
    QCOMPARE(picked.requestsTo("/mobile~account").size(), 1);
    // The server of the region stored earlier must not be asked, even though the login shown came
    // from that same record.
    QVERIFY(f.server.requestsTo("/mobile~account").isEmpty());
}

// An address that is not a host with an optional port is refused with a
// message before anything is stored, when added and when edited.
void TestVornaSignIn::ownServerAddressChecked()
{
    SigninFixture f;
    auto *servers = new ServerAddres(&f.context);
    f.nav->setRoot(servers);
    tap(findButton(servers, QStringLiteral("Добавить новый сервер")));
    // The address typed next is two addresses run together, so what follows the first colon is not
    // a port number.
    typeInto(findField(servers, QStringLiteral("Название сервера")), QStringLiteral("Double"));
    typeInto(findField(servers, QStringLiteral("Адрес сервера, без 'http'")),
             QStringLiteral("127.0.0.1:47910127.0.0.1:47911"));
    tap(findButton(servers, QStringLiteral("Сохранить сервер")));
    QCOMPARE(f.dialogTexts().size(), 1);
    QVERIFY(f.dialogTexts().first().startsWith(QStringLiteral("Адрес сервера")));
    QVERIFY(!AppSettings::contains(QStringLiteral("regionList")));
    // The form stays with what was typed, to be put right.
    QCOMPARE(findField(servers, QStringLiteral("Название сервера"))->text(), QStringLiteral("Double"));
    // The spaces around this address are trimmed, not refused: the stored entry below has none.
    typeInto(findField(servers, QStringLiteral("Адрес сервера, без 'http'")), QStringLiteral(" lk.example.ru:8080 "));
    tap(findButton(servers, QStringLiteral("Сохранить сервер")));
    QCOMPARE(storedServers(), QStringList{QStringLiteral("Double|lk.example.ru:8080")});
    // Editing is checked the same way.
    tap(findButton(servers, QStringLiteral("Изменить: Double")));
    // A scheme in front makes the address invalid, although the rest would pass. After the second
    // message the stored entry must still be the old one.
    typeInto(findField(servers, QStringLiteral("Адрес сервера, без 'http'")), QStringLiteral("http://lk.example.ru"));
    tap(findButton(servers, QStringLiteral("Изменить сервер")));
    QCOMPARE(f.dialogTexts().size(), 2);
    QCOMPARE(storedServers(), QStringList{QStringLiteral("Double|lk.example.ru:8080")});
}

// Supplies main() with a QApplication, which the widgets need. The generated moc code is included
// after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestVornaSignIn)
#include "tst_vorna_signin.moc"
