/*
 * Runs sign-ins of an AuthorizationModel against a local fake HTTP server and compares what
 * arrived there (targets in order, headers, bodies) with exact expectations, along with the
 * dialogs, the loading flag and the stored session state. The install helpers register the replies
 * of a successful sign-in; a test then overrides one route to delay it or make it fail. Model
 * calls are coroutines, and QCoro::waitFor turns the event loop until one finishes. Nearly every
 * test builds its own SessionFixture, so routes and recorded requests do not carry over, but the
 * application version and the region list variable are process-wide and stay set.
 */
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <QCoroTask>

#include "data_parsers/logger.h"
#include "models/no_reply_text.h"
#include "session/session_fixture.h"
#include "support/test_env.h"

// The region road, the ESIA entry and the own-server road against the fake
// server: the wire of each, and every row of their failure tables.
class TestAuthorization : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once, before the first test slot.
    void initTestCase()
    {
        initTestEnvironment();
        // The empty sink discards log messages, so failures provoked on purpose do not mix with
        // the test report.
        logger().setSink([](Logger::Level, const QString &) {});
    }

    // Qt Test finds tests through these private slots and runs them in this order. A slot ending
    // in _data is not a test itself: it fills the table for the slot of the same name, which then
    // runs once per row. A body without a declaration here does not compile, and a pair whose
    // names differ loses its table.
    void newModelState();
    void regionRoadWire();
    void regionRoadFailures_data();
    void regionRoadFailures();
    void secondSignInIgnoredAndSectionsEmptied();
    void secondSignInIgnoredOnOtherRoads_data();
    void secondSignInIgnoredOnOtherRoads();
    void clientInfoHostAndPort_data();
    void clientInfoHostAndPort();
    void clientInfoHostAndPortOnTheWire_data();
    void clientInfoHostAndPortOnTheWire();
    void clientInfoPortRule_data();
    void clientInfoPortRule();
    void registrationRequestsSentOnce_data();
    void registrationRequestsSentOnce();
    void esiaEntryWire();
    void icons();
    void iconsNeverPastTheSlots();
    void pictureRequestHeaders_data();
    void pictureRequestHeaders();
    void ownServerRoadWire();
    void ownServerEnterFailures_data();
    void ownServerEnterFailures();
    void ownServerLists();
    void regionList_data();
    void regionList();
    void checkConnection();
    void regionListAndCheckFollowTheProxy();
    void queryValuesEncodedAndHeadersChecked();
};

// moc need not read the test bodies.
#ifndef Q_MOC_RUN
static const QByteArray kSections =
    R"({"Sections":[{"ID":"1","png":"x","Name":"Первый","Title":"Заявления","Image":"i/one.png","Sections":[)"
    R"({"ID":"11","Name":"Под 1","Sections":[{"ID":"111","Name":"глубже"}]},{"ID":"12","Name":"Под 2","Title":"null"}]},)"
    R"({"ID":"2","Name":"Второй","Sections":null}]})";

// Registers a good reply for each of the eight steps of the region road, plus pictures. The order
// of registration does not set the order of requests; that comes from the model. Tests that need
// another reply for one step register the same method and path again after this call, and rely on
// the later one being used.
static void installRegionRoad(FakeServer &s)
{
    // The identity of the session starts here: "G-1" and "srv1" come back in later requests as
    // LicGUID and IP in the query and as the licguid and veskwebsrv headers.
    s.on("POST", "/mobile~account",
         FakeReply::json(R"({"status":"ok","veskwebsrv":"srv1","licguid":"G-1","alias":"a"})"));
    s.on("GET", "/mobile~project/GetUserInfo", FakeReply::json(R"({"Name":"u"})"));
    s.on("POST", "/mobile~project/enter", FakeReply::json(R"({"result":"ok"})"));
    s.on("GET", "/mobile~project/SetClientInfo", FakeReply::json("ok"));
    s.on("GET", "/mobile~audit/HandleNotifications",
         FakeReply::json(R"({"Items":{"items":[{"ID":"n1","Time":"01.02.2024 10:00","Title":"T","content":"c"}]}})"));
    s.on("GET", "/mobile~resources/GetImage", FakeReply::json(R"({"Images":[{"Image":"a"},{"Image":"b"}]})"));
    // The tree has three levels. The tests expect four sections from it: 1, 11, 12 and 2. The
    // entry 111 sits on the third level and is not taken.
    s.on("GET", "/mobile~project/GetSectionList", FakeReply::json(kSections));
    s.on("GET", "/mobile~config/GetSectionBitmap", FakeReply::json("{}"));
    // Echoes the requested path in the body, so a test can tell which picture ended in which slot:
    // "/web~i/one.png" yields "PNG/web~i/one.png".
    s.onPrefix("GET", "/web~", [](const RecordedRequest &r) { return FakeReply::bytes("PNG" + r.path, "image/png"); });
}

// The URL carries its scheme here, unlike the one in ownUser. The quote inside the password makes
// the request body depend on correct JSON escaping.
static User regionUser(const FakeServer &s, const QString &version = {})
{
    User u;
    u.login = QStringLiteral("ivanov");
    u.password = QStringLiteral("p\"ass");
    u.url = s.baseUrl();
    u.version = version;
    return u;
}

// Pins the defaults that hold before any sign-in, with no server involved. Other tests lean on
// them, such as the empty icon slots and the proxy being off.
void TestAuthorization::newModelState()
{
    AuthorizationModel m;
    // The slots exist from the start and are filled by index, so their number is a fixed limit on
    // how many icons can be stored.
    QCOMPARE(m.sectionIcons.size(), 50);
    for (const QByteArray &slot : m.sectionIcons)
        QVERIFY(slot.isEmpty());
    QCOMPARE(m.pushToken, QStringLiteral("1"));
    QCOMPARE(m.messageToken, QStringLiteral("i"));
    QVERIFY(m.versionOk);
    QVERIFY(!m.loading);
    QVERIFY(m.url.isEmpty() && m.licGUID.isEmpty() && m.veskWebSrv.isEmpty());
    QVERIFY(!m.proxyData.isOn);
}

// The reference run of the region road: one successful sign-in, checked first on the wire and then
// in the session state it leaves. The failure table expects the same eight paths.
void TestAuthorization::regionRoadWire()
{
    SessionFixture f;
    installRegionRoad(f.server);
    // The computer name travels in the Comp query value of SetClientInfo, the product name in its
    // cver header. Cyrillic letters and a space in the first show the encoding: "ПК 1" becomes
    // %D0%9F%D0%9A%201.
    f.auth().deviceInfo = {{QStringLiteral("computerName"), QStringLiteral("ПК 1")},
                           {QStringLiteral("productName"), QStringLiteral("Windows 10")}};
    const QString base = f.server.baseUrl();
    QObject screen;
    QCoro::waitFor(f.auth().requestGetToken(&screen, regionUser(f.server, QStringLiteral("2.1"))));

    // Checked before the targets because a failed check ends the test: if a step went wrong, the
    // dialog's text is a better clue than a list that stops short.
    QVERIFY2(f.dialogs.isEmpty(), qPrintable(f.dialogs.join(u'|')));
    // The comparison covers order as well as content, so a step added, dropped or moved fails
    // here. ConfigName and UserName are sent although they are empty, and the version given to
    // regionUser ends in the first query.
    QCOMPARE(f.server.targets(),
             (QList<QByteArray>{
                 "POST /mobile~account?single=1&version=2.1",
                 "GET /mobile~project/GetUserInfo?LicGUID=G-1&ConfigName=&UserName=",
                 "POST /mobile~project/enter?LicGUID=G-1&IP=srv1",
                 "GET /mobile~project/SetClientInfo?Comp=%D0%9F%D0%9A%201", "GET /mobile~audit/HandleNotifications",
                 "GET /mobile~resources/GetImage?Handle=252501&Index=-1",
                 "GET "
                 "/mobile~project/"
                 "GetSectionList?Simple=1&png=1&theme=%D0%9C%D0%BE%D0%B1%D0%B8%D0%BB%D1%8C%D0%BD%D0%B0%D1%8F&Full=1",
                 "GET /mobile~config/GetSectionBitmap?ID=102&png=1"}));
    // Indexes below match the positions in the target list above: r[0] is the account request,
    // r[7] the section bitmap.
    const auto &r = f.server.requests();
    const Headers textBody{{"content-type", "text/plain; charset=utf-8"}};
    QCOMPARE(ownHeaders(r[0]), textBody);
    // Inside the raw literal the backslash is a real character: the password p"ass has to arrive
    // as p\"ass in the JSON text.
    QCOMPARE(r[0].body, QByteArray(R"({"UserName":"ivanov","Password":"p\"ass"})"));
    // User info on this road carries its identity in the query alone, so no header of the model's
    // own is expected.
    QCOMPARE(ownHeaders(r[1]), Headers{});
    QCOMPARE(ownHeaders(r[2]), textBody);
    QCOMPARE(r[2].body, QByteArray(R"({"ConfigName":"","UserName":"","Password":"","WorkPlace":""})"));
    // The port header is the last four characters of the address, not the parsed port: an address
    // ending in :54321 gives "4321".
    const QByteArray port = base.right(4).toUtf8();
    // This is the one request whose Host is set by the model, so it is compared with the extra
    // true argument and host is part of the expected set.
    QCOMPARE(ownHeaders(r[3], true), (Headers{{"content-type", "application/json"},
                                              {"smart", "1"},
                                              {"licguid", "G-1"},
                                              {"host", f.server.host().toUtf8()},
                                              {"port", port},
                                              {"cver", "Windows 10"}}));
    QCOMPARE(ownHeaders(r[4]), (Headers{{"licguid", "G-1"},
                                        {"content-type", "application/json"},
                                        {"command", "list"},
                                        {"smart", "1"},
                                        {"veskwebsrv", "srv1"}}));
    QCOMPARE(ownHeaders(r[5]), (Headers{{"veskwebsrv", "srv1"}, {"licguid", "G-1"}}));
    QCOMPARE(ownHeaders(r[6]), (Headers{{"licguid", "G-1"}, {"veskwebsrv", "srv1"}}));
    QCOMPARE(ownHeaders(r[7]), (Headers{{"veskwebsrv", "srv1"}, {"licguid", "G-1"}}));

    // Session state: identity in both places, the flat section list.
    AuthorizationModel &a = f.auth();
    // The same three values must be in the model, in the form's session and in the parameters.
    // They are separate copies, and updating just one of them would leave later requests with a
    // stale identity.
    QCOMPARE(a.url, base);
    QCOMPARE(a.licGUID, QStringLiteral("G-1"));
    QCOMPARE(a.veskWebSrv, QStringLiteral("srv1"));
    QCOMPARE(f.form().session().url, base);
    QCOMPARE(f.form().session().licGUID, QStringLiteral("G-1"));
    QCOMPARE(f.form().session().veskWebSrv, QStringLiteral("srv1"));
    QCOMPARE(f.param().url, base);
    QCOMPARE(f.param().licGUID, QStringLiteral("G-1"));
    QCOMPARE(f.param().veskWebSrv, QStringLiteral("srv1"));
    // The model remembers the screen passed to requestGetToken as the context of this sign-in.
    QCOMPARE(a.authorizationctx.data(), &screen);
    QCOMPARE(a.computerName, QStringLiteral("ПК 1"));
    QVERIFY(!a.loading);
    // The tree is flattened parent first, then its children, then the next parent: 1, 11, 12, 2.
    // Positions in this list also decide which icon slot a section gets.
    QStringList ids;
    for (const Sections &s : a.sections)
        ids << s.iD;
    QCOMPARE(ids, (QStringList{QStringLiteral("1"), QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("2")}));
    // A section with a title shows it. Section 12, at index 2, has the text "null" as its title,
    // which counts as no title, so its name is shown.
    QCOMPARE(a.sections[0].displayTitle(), QStringLiteral("Заявления"));
    QCOMPARE(a.sections[2].displayTitle(), QStringLiteral("Под 2"));
    // Section 2 came without an Image, and a section like that gets this fallback name. It is
    // later requested like any other picture, as /web~qwerty.
    QCOMPARE(a.sections[3].image, QStringLiteral("qwerty"));
    QCOMPARE(a.images.size(), 2);
    QCOMPARE(f.form().notifications().notifications.size(), 1);
}

// One failing step per row: the reply that step gets, the dialogs shown (with
// the loading flag at each), and the requests that were sent.
void TestAuthorization::regionRoadFailures_data()
{
    // The first three columns override one step, the last three state the outcome. A row must have
    // as many loading flags as dialogs, since the two lists are compared side by side.
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body"); // "DROP" closes the connection
    QTest::addColumn<QStringList>("dialogs");
    QTest::addColumn<QList<bool>>("loadingAtDialog");
    QTest::addColumn<QList<QByteArray>>("paths");

    // A sign-in that gets no usable token stops at once, so nothing may follow the account
    // request.
    const QList<QByteArray> tokenOnly{"/mobile~account"};
    const QList<QByteArray> all{"/mobile~account",
                                "/mobile~project/GetUserInfo",
                                "/mobile~project/enter",
                                "/mobile~project/SetClientInfo",
                                "/mobile~audit/HandleNotifications",
                                "/mobile~resources/GetImage",
                                "/mobile~project/GetSectionList",
                                "/mobile~config/GetSectionBitmap"};
    // A section list that fails or is empty ends the road one step early, which leaves seven
    // paths.
    QList<QByteArray> noBitmap = all;
    noBitmap.removeLast();
    const QString noServer = QStringLiteral("Сервер не отвечает!");
    const QString problem = QStringLiteral("Проблема с интернет соединением!");

    const QByteArray tok = "/mobile~account";
    QTest::newRow("token no reply") << tok << 200 << QByteArray("DROP") << QStringList{noServer} << QList<bool>{false}
                                    << tokenOnly;
    // Valid JSON is not enough: the reply must be an object and its status a text. Anything else
    // is reported like a server that did not answer.
    QTest::newRow("token not an object") << tok << 200 << QByteArray("[1]") << QStringList{noServer}
                                         << QList<bool>{false} << tokenOnly;
    QTest::newRow("token status not text")
        << tok << 200 << QByteArray(R"({"status":1})") << QStringList{noServer} << QList<bool>{false} << tokenOnly;
    // A params value that is an object turns the reply into a failure even though the status is
    // "ok".
    QTest::newRow("token params object") << tok << 200 << QByteArray(R"({"status":"ok","params":{}})")
                                         << QStringList{noServer} << QList<bool>{false} << tokenOnly;
    // An empty status has nothing to show, so the general message stands in for it. The next row
    // has a text, and that text is shown as it came.
    QTest::newRow("token status empty") << tok << 200 << QByteArray(R"({"status":""})") << QStringList{noServer}
                                        << QList<bool>{false} << tokenOnly;
    QTest::newRow("token status text") << tok << 200 << QByteArray(R"({"status":"Неверный пароль"})")
                                       << QStringList{QStringLiteral("Неверный пароль")} << QList<bool>{false}
                                       << tokenOnly;
    // User info is not essential here: its failure is told to the user, yet the remaining steps
    // still run, so the expected list is the full one.
    QTest::newRow("user info fails") << QByteArray("/mobile~project/GetUserInfo") << 200 << QByteArray("DROP")
                                     << QStringList{QStringLiteral("Отсутствует интернет соединение!")}
                                     << QList<bool>{false} << all;
    const QByteArray enter = "/mobile~project/enter";
    // The same holds for enter. Without a readable reply the user sees a message, and the road
    // goes on to its end, unlike on the own-server road, which stops there.
    QTest::newRow("enter no reply") << enter << 200 << QByteArray("DROP") << QStringList{problem} << QList<bool>{false}
                                    << all;
    QTest::newRow("enter not an object") << enter << 200 << QByteArray("oops") << QStringList{problem}
                                         << QList<bool>{false} << all;
    // For a status code or an error text from the server the dialog appears while loading is still
    // true. In the other rows that show a dialog, the flag is already false by then.
    QTest::newRow("enter status 500") << enter << 500 << QByteArray("{}") << QStringList{QStringLiteral("Ошибка 500")}
                                      << QList<bool>{true} << all;
    QTest::newRow("enter error text") << enter << 200 << QByteArray(R"({"error":{"content":"Нет лицензии"}})")
                                      << QStringList{QStringLiteral("Нет лицензии")} << QList<bool>{true} << all;
    // An error object whose content is empty, or not a text as in the next row, counts as no
    // error: no dialog, and the road is complete.
    QTest::newRow("enter empty error") << enter << 200 << QByteArray(R"({"error":{"content":""}})") << QStringList{}
                                       << QList<bool>{} << all;
    QTest::newRow("enter error not text")
        << enter << 200 << QByteArray(R"({"error":{"content":5}})") << QStringList{} << QList<bool>{} << all;
    // Client info and notifications fail silently. Neither shows a dialog, and neither holds up
    // the later steps.
    QTest::newRow("client info fails") << QByteArray("/mobile~project/SetClientInfo") << 200 << QByteArray("DROP")
                                       << QStringList{} << QList<bool>{} << all;
    QTest::newRow("notifications fail") << QByteArray("/mobile~audit/HandleNotifications") << 200 << QByteArray("DROP")
                                        << QStringList{} << QList<bool>{} << all;
    const QByteArray img = "/mobile~resources/GetImage";
    // A failed image list is reported but does not stop the section list or the bitmap. The two
    // rows after it get the same result from a reply that arrives but lacks an expected field.
    QTest::newRow("image list fails") << img << 200 << QByteArray("DROP") << QStringList{problem} << QList<bool>{false}
                                      << all;
    QTest::newRow("image list without Images")
        << img << 200 << QByteArray("{}") << QStringList{problem} << QList<bool>{false} << all;
    QTest::newRow("image entry without Image")
        << img << 200 << QByteArray(R"({"Images":[{}]})") << QStringList{problem} << QList<bool>{false} << all;
    const QByteArray list = "/mobile~project/GetSectionList";
    // The section list is different: when it cannot be read, the bitmap is not requested.
    QTest::newRow("section list fails") << list << 200 << QByteArray("DROP") << QStringList{problem}
                                        << QList<bool>{false} << noBitmap;
    QTest::newRow("section list without Sections")
        << list << 200 << QByteArray("{}") << QStringList{problem} << QList<bool>{false} << noBitmap;
    // IDs are not converted: the number 1 makes the whole list unreadable, whereas the text "1"
    // would be accepted.
    QTest::newRow("section ID a number") << list << 200 << QByteArray(R"({"Sections":[{"ID":1}]})")
                                         << QStringList{problem} << QList<bool>{false} << noBitmap;
    // One incomplete page inside a section is enough to reject the entire list.
    QTest::newRow("page without Path") << list << 200
                                       << QByteArray(R"({"Sections":[{"ID":"1","Pages":[{"Name":"a","CLSID":"b"}]}]})")
                                       << QStringList{problem} << QList<bool>{false} << noBitmap;
    // An empty list is a valid answer and shows no dialog, but the bitmap request is left out as
    // after a failure.
    QTest::newRow("no sections") << list << 200 << QByteArray(R"({"Sections":[]})") << QStringList{} << QList<bool>{}
                                 << noBitmap;
    // Last step of the road: the failure is reported although the requests before it have
    // succeeded.
    QTest::newRow("section bitmap fails") << QByteArray("/mobile~config/GetSectionBitmap") << 200 << QByteArray("DROP")
                                          << QStringList{problem} << QList<bool>{false} << all;
}

// Runs one row: replaces the reply of a single path, signs in, then compares dialogs, flags and
// the paths in the order sent.
void TestAuthorization::regionRoadFailures()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, dialogs);
    QFETCH(QList<bool>, loadingAtDialog);
    QFETCH(QList<QByteArray>, paths);

    SessionFixture f;
    FakeReply failing = FakeReply::json(body, status);
    // "DROP" is a marker in the table and not a body to deliver; it makes the server close the
    // connection without a reply.
    failing.drop = body == "DROP";
    // Registered with an empty method, since the table holds paths without one and the steps mix
    // GET and POST. The row works only if this route is preferred to the one installRegionRoad
    // adds for the same path right after.
    f.server.on("", path, failing);
    installRegionRoad(f.server);

    // No screen is passed, so the road must also run with a null context.
    QCoro::waitFor(f.auth().requestGetToken(nullptr, regionUser(f.server)));
    QCOMPARE(f.dialogs, dialogs);
    QCOMPARE(f.loadingAtDialog, loadingAtDialog);
    // A dropped connection is a failure, never a second request.
    QList<QByteArray> sent;
    // Paths are compared without their queries; regionRoadWire covers those.
    for (const RecordedRequest &r : f.server.requests())
        sent << r.path;
    QCOMPARE(sent, paths);
    // Whatever failed, the flag must be down at the end. If it stayed up, the next sign-in would
    // be ignored.
    QVERIFY(!f.auth().loading);
}

// While loading is set, another requestGetToken must do nothing. The test also follows the section
// list, which has to be emptied when a sign-in starts.
void TestAuthorization::secondSignInIgnoredAndSectionsEmptied()
{
    SessionFixture f;
    installRegionRoad(f.server);
    // A leftover from an earlier session, there to be cleared.
    f.auth().sections.append(Sections{});
    FakeReply slow = FakeReply::json(R"({"status":"ok","veskwebsrv":"","licguid":"G"})");
    // The delay keeps the first sign-in waiting for its token long enough for the second to be
    // started meanwhile.
    slow.delayMs = 200;
    f.server.on("POST", "/mobile~account", slow);
    // A QCoro task starts running when it is called and goes on to its first suspension. The list
    // is therefore already empty and the flag already set before anything is awaited.
    auto first = f.auth().requestGetToken(nullptr, regionUser(f.server));
    QVERIFY(f.auth().sections.isEmpty());
    QVERIFY(f.auth().loading);
    // Returns without sending a request of its own. The first task is awaited afterwards; a task
    // can be moved but not copied, hence the std::move.
    QCoro::waitFor(f.auth().requestGetToken(nullptr, regionUser(f.server)));
    QCoro::waitFor(std::move(first));
    QCOMPARE(f.server.requestsTo("/mobile~account").size(), 1);
    // The reply had an empty veskwebsrv, and the sign-in still completes with the four sections of
    // kSections.
    QCOMPARE(f.auth().sections.size(), 4);
    // A new sign-in starts from an empty list rather than appending.
    f.server.clearRequests();
    // With the first sign-in finished, the flag is down and a new one is accepted. Appending to
    // the old list would give 8 sections in place of 4.
    QCoro::waitFor(f.auth().requestGetToken(nullptr, regionUser(f.server)));
    QCOMPARE(f.auth().sections.size(), 4);
}

// The licguid, port and cver headers go together: they are sent when both the routing value and
// the GUID are set, and left out when either is empty.
void TestAuthorization::clientInfoHostAndPort_data()
{
    QTest::addColumn<QString>("veskwebsrv");
    QTest::addColumn<QString>("licguid");
    QTest::addColumn<bool>("identityHeaders");
    QTest::newRow("both set") << QStringLiteral("s") << QStringLiteral("g") << true;
    QTest::newRow("no routing value") << QString() << QStringLiteral("g") << false;
    QTest::newRow("no GUID") << QStringLiteral("s") << QString() << false;
}

// Calls setClientInfo on its own, without a sign-in, so the identity comes from the EnterInfo
// argument.
void TestAuthorization::clientInfoHostAndPort()
{
    QFETCH(QString, veskwebsrv);
    QFETCH(QString, licguid);
    QFETCH(bool, identityHeaders);
    SessionFixture f;
    f.server.on("GET", "/mobile~project/SetClientInfo", FakeReply::json("ok"));
    // There is no computerName entry at all, which must give an empty Comp value and not a missing
    // one. The productName entry exists but is empty.
    f.auth().deviceInfo = {{QStringLiteral("productName"), QString()}};
    QVERIFY(QCoro::waitFor(
        f.auth().setClientInfo(EnterInfo{QStringLiteral("ok"), veskwebsrv, licguid}, f.server.baseUrl())));
    const RecordedRequest r = f.server.requests().at(0);
    QCOMPARE(r.query, QByteArray("Comp="));
    QCOMPARE(r.hasHeader("licguid"), identityHeaders);
    QCOMPARE(r.hasHeader("port"), identityHeaders);
    QCOMPARE(r.hasHeader("cver"), identityHeaders);
    if (identityHeaders)
        QCOMPARE(r.header("cver"), QByteArray()); // no product name: sent empty
    // Sent in each row, independent of the identity.
    QCOMPARE(r.header("smart"), QByteArray("1"));
    if (identityHeaders)
        QCOMPARE(r.header("port"), f.server.baseUrl().right(4).toUtf8());
}

// Both rows have identity values set; what varies is the end of the address, from which the port
// header is cut.
void TestAuthorization::clientInfoHostAndPortOnTheWire_data()
{
    QTest::addColumn<QString>("tail"); // after the fake server's own address
    QTest::addColumn<bool>("portKept");
    QTest::newRow("five-digit port: its last four digits") << QString() << true;
    // With port 54321 the address ends in "54321/lk", whose last four characters are "1/lk". They
    // are not all digits, so the port header is empty.
    QTest::newRow("address ending in letters") << QStringLiteral("/lk") << false;
}

// "Host" is the address after "//", so an address with a path sends what the
// transport would not; it replaces the transport's own Host header.
void TestAuthorization::clientInfoHostAndPortOnTheWire()
{
    QFETCH(QString, tail);
    QFETCH(bool, portKept);
    SessionFixture f;
    // The rule can be told from sending the whole port only with five digits: 54321 must arrive as
    // 4321. The fake server's port has to be in that range for the row to mean anything.
    QVERIFY(f.server.port() >= 10000); // five digits
    const QString address = f.server.baseUrl() + tail;
    // The tail is part of the address, so the request path starts with it:
    // "/lk/mobile~project/SetClientInfo". Without it here the second row would find no route.
    f.server.on("GET", tail.toUtf8() + "/mobile~project/SetClientInfo", FakeReply::json("ok"));
    QVERIFY(QCoro::waitFor(
        f.auth().setClientInfo(EnterInfo{QStringLiteral("ok"), QStringLiteral("s"), QStringLiteral("g")}, address)));
    QCOMPARE(f.server.requests().size(), 1);
    const RecordedRequest r = f.server.requests().at(0);
    QCOMPARE(r.header("host"), (f.server.host() + tail).toUtf8());
    // Counts the header names as received, because two Host lines could still pass the comparison
    // of the value above.
    QCOMPARE(r.headerNames().count("host"), 1);
    QCOMPARE(r.header("port"), portKept ? QByteArray::number(f.server.port()).right(4) : QByteArray());
    // An unusable port is sent as an empty header and not left out, which the comparison above
    // does not show by itself.
    QVERIFY(r.hasHeader("port"));
}

// Pure text rules, so made-up addresses will do and no request is sent. The host is what follows
// "//", or the whole address if there is none; the port is the last four characters, if all of
// them are digits.
void TestAuthorization::clientInfoPortRule_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::newRow("four-digit port") << QStringLiteral("http://lk.example:8080") << QStringLiteral("lk.example:8080")
                                     << QStringLiteral("8080");
    QTest::newRow("five-digit port") << QStringLiteral("http://lk.example:54321") << QStringLiteral("lk.example:54321")
                                     << QStringLiteral("4321");
    // The last four characters here are "e:80", and ":443" in the next row. Ports shorter than
    // four digits therefore give an empty value.
    QTest::newRow("two-digit port") << QStringLiteral("http://lk.example:80") << QStringLiteral("lk.example:80")
                                    << QString();
    QTest::newRow("three-digit port") << QStringLiteral("https://lk.example:443") << QStringLiteral("lk.example:443")
                                      << QString();
    QTest::newRow("letters") << QStringLiteral("https://lk.example") << QStringLiteral("lk.example") << QString();
    // The slash shifts the window to "080/", so a port that would fit by itself is lost, while the
    // host keeps the slash.
    QTest::newRow("trailing slash") << QStringLiteral("http://lk.example:8080/") << QStringLiteral("lk.example:8080/")
                                    << QString();
    QTest::newRow("no scheme") << QStringLiteral("lk.example:8080") << QStringLiteral("lk.example:8080")
                               << QStringLiteral("8080");
}

void TestAuthorization::clientInfoPortRule()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QCOMPARE(AuthorizationModel::clientInfoHost(address), host);
    QCOMPARE(AuthorizationModel::clientInfoPort(address), port);
}

// The path both names the request that is expected and selects, in the test, the call that
// produces it.
void TestAuthorization::registrationRequestsSentOnce_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("create (POST)") << QByteArray("/mobile~registration/create");
    QTest::newRow("organisations (GET)") << QByteArray("/mobile~registration/values");
}

// A registration whose connection drops is a failure, not a second account.
void TestAuthorization::registrationRequestsSentOnce()
{
    QFETCH(QByteArray, path);
    SessionFixture f;
    // Drops whatever comes in, so no routes are needed.
    f.server.setDropConnections(true);
    const QString base = f.server.baseUrl();
    // The row's path decides the call: one ending in "create" posts a registration, the other
    // fetches the organisations.
    const HttpResult r = path.endsWith("create") ? QCoro::waitFor(f.auth().registrationCreate(base, R"({"login":"a"})"))
                                                 : QCoro::waitFor(f.auth().registrationOrganisations(base));
    // A dropped connection is told apart from a reply by the replied flag, and the error must hold
    // some text.
    QVERIFY(!r.replied);
    QVERIFY(!r.error.isEmpty());
    // Handles events already pending, so that a repeated request on its way has a chance to be
    // counted.
    QCoreApplication::processEvents();
    QCOMPARE(f.server.requests().size(), 1);
    QCOMPARE(f.server.requests().at(0).path, path);
}

// The ESIA entry joins the region road after the token step: the routing value and the GUID are
// passed in as arguments, so no account request is made and user info comes first.
void TestAuthorization::esiaEntryWire()
{
    SessionFixture f;
    installRegionRoad(f.server);
    QCoro::waitFor(
        f.auth().requestGosuslugiGetToken(nullptr, regionUser(f.server), QStringLiteral("w1"), QStringLiteral("E-9")));
    QCOMPARE(f.dialogs, QStringList{});
    QCOMPARE(f.server.targets().first(),
             QByteArray("GET /mobile~project/GetUserInfo?LicGUID=E-9&ConfigName=&UserName="));
    QCOMPARE(f.server.targets().at(1), QByteArray("POST /mobile~project/enter?LicGUID=E-9&IP=w1"));
    // The region road's eight requests less the account request.
    QCOMPARE(f.server.targets().size(), 7);
    QCOMPARE(f.auth().licGUID, QStringLiteral("E-9"));
    // The arguments must reach the session just as values from a token reply do, and the sections
    // are loaded the same way.
    QCOMPARE(f.form().session().veskWebSrv, QStringLiteral("w1"));
    QCOMPARE(f.auth().sections.size(), 4);
    QVERIFY(!f.auth().loading);
}

// Loads the icons of four sections that differ in outcome: a normal picture, an empty body, a
// dropped connection and a section with no image name.
void TestAuthorization::icons()
{
    SessionFixture f;
    installRegionRoad(f.server);
    f.server.on("GET", "/web~empty", FakeReply::bytes(QByteArray(), "image/png"));
    FakeReply dropped;
    dropped.drop = true;
    f.server.on("GET", "/web~gone", dropped);
    AuthorizationModel &a = f.auth();
    // No sign-in runs here, so the address and the routing value that the icon requests need are
    // set by hand.
    a.url = f.server.baseUrl();
    a.veskWebSrv = QStringLiteral("r");
    Sections one, two, three;
    one.image = QStringLiteral("i/one.png");
    two.image = QStringLiteral("empty");
    three.image = QStringLiteral("gone");
    a.sections = {one, two, three, Sections{}};
    QSignalSpy changed(&a, &AuthorizationModel::changed);
    QCoro::waitFor(a.imgAll());
    // One signal for each section, failed ones included, so the view also updates for an icon that
    // could not be loaded.
    QCOMPARE(changed.size(), 4);
    // Requests follow the order of the sections, and a failure in the middle does not stop the
    // ones after it. The default section asks for its fallback name.
    QCOMPARE(f.server.targets(),
             (QList<QByteArray>{"GET /web~i/one.png", "GET /web~empty", "GET /web~gone", "GET /web~qwerty"}));
    // The GUID is empty in this test and the routing header is sent all the same. Icon requests
    // differ in this from getImage and loadImages, which need both values.
    QCOMPARE(ownHeaders(f.server.requests().at(0)),
             (Headers{{"content-type", "application/json"}, {"veskwebsrv", "r"}}));
    QCOMPARE(a.sectionIcons[0], QByteArray("PNG/web~i/one.png"));
    // An empty body and a dropped connection both leave a single byte in the slot. A section whose
    // icon failed thus stays distinct from a slot that was not used, such as number 4 below, which
    // is empty.
    QCOMPARE(a.sectionIcons[1].size(), 1);
    QCOMPARE(a.sectionIcons[2].size(), 1);
    QCOMPARE(a.sectionIcons[3], QByteArray("PNG/web~qwerty"));
    QVERIFY(a.sectionIcons[4].isEmpty());
}

// There are 50 slots but 53 sections here, so the last three sections must get neither a request
// nor a slot.
void TestAuthorization::iconsNeverPastTheSlots()
{
    SessionFixture f;
    installRegionRoad(f.server);
    f.auth().url = f.server.baseUrl();
    for (int i = 0; i < 53; ++i)
        f.auth().sections.append(Sections{});
    QCoro::waitFor(f.auth().imgAll());
    // Index 51 is valid for the 53 sections but not for the slots. Asking for it directly must
    // send nothing, which keeps the count at 50.
    QCoro::waitFor(f.auth().imageRequest(51));
    QCOMPARE(f.server.requests().size(), 50);
    QCOMPARE(f.auth().sectionIcons.size(), 50);
}

// The image list, the section bitmap and the own-server pictures carry the
// routing headers only while both the routing value and the GUID are set.
void TestAuthorization::pictureRequestHeaders_data()
{
    // The four rows are the combinations of the two values being set or empty; only the first
    // sends headers.
    QTest::addColumn<QString>("routing");
    QTest::addColumn<QString>("guid");
    QTest::addColumn<bool>("sent");
    QTest::newRow("both") << QStringLiteral("r1") << QStringLiteral("G-7") << true;
    QTest::newRow("routing value only") << QStringLiteral("r1") << QString() << false;
    QTest::newRow("GUID only") << QString() << QStringLiteral("G-7") << false;
    QTest::newRow("neither") << QString() << QString() << false;
}

// Makes four different picture requests under one identity. The first two receive it as an
// EnterInfo argument, the last two read it from the model.
void TestAuthorization::pictureRequestHeaders()
{
    QFETCH(QString, routing);
    QFETCH(QString, guid);
    QFETCH(bool, sent);
    SessionFixture f;
    installRegionRoad(f.server);
    AuthorizationModel &a = f.auth();
    const QString base = f.server.baseUrl();
    const EnterInfo info{QStringLiteral("ok"), routing, guid};
    QVERIFY(QCoro::waitFor(a.getImageRequest(nullptr, info, base)));
    QVERIFY(QCoro::waitFor(a.getSectionBitmap(nullptr, info, base)));
    // Set after the first two calls, which take their address and identity as arguments; from here
    // on the requests depend on these fields.
    a.url = base;
    a.veskWebSrv = routing;
    a.licGUID = guid;
    QCOMPARE(QCoro::waitFor(a.getImage(base + QStringLiteral("/web~p.png"))), QByteArray("PNG/web~p.png"));
    Sections s;
    s.image = QStringLiteral("q.png");
    a.sections = {s};
    // Fills pictures from the sections in the model, one entry for each, and here there is one.
    QCoro::waitFor(a.loadImages());
    QCOMPARE(a.pictures, QList<QByteArray>{"PNG/web~q.png"});

    QVERIFY2(f.dialogs.isEmpty(), qPrintable(f.dialogs.join(u'|')));
    QCOMPARE(f.server.targets(), (QList<QByteArray>{"GET /mobile~resources/GetImage?Handle=252501&Index=-1",
                                                    "GET /mobile~config/GetSectionBitmap?ID=102&png=1",
                                                    "GET /web~p.png", "GET /web~q.png"}));
    const QByteArray r = routing.toUtf8();
    const QByteArray g = guid.toUtf8();
    // The GUID decides whether headers are sent at all, but the two picture files under /web~
    // carry just the routing value, even when the GUID is set.
    const Headers pair = sent ? Headers{{"veskwebsrv", r}, {"licguid", g}} : Headers{};
    const Headers routingOnly = sent ? Headers{{"veskwebsrv", r}} : Headers{};
    const auto &req = f.server.requests();
    QCOMPARE(ownHeaders(req[0]), pair);
    QCOMPARE(ownHeaders(req[1]), pair);
    QCOMPARE(ownHeaders(req[2]), routingOnly);
    QCOMPARE(ownHeaders(req[3]), routingOnly);
}

static void installOwnServer(FakeServer &s)
{
    s.on("GET", "/mobile~project/GetUserInfo", FakeReply::json(R"({"Server":"web srv"})"));
    // An object without any result or error is enough for enter to succeed.
    s.on("POST", "/mobile~project/enter", FakeReply::json("{}"));
    s.on("GET", "/mobile~project/GetSectionList",
         FakeReply::json(R"({"Sections":[{"ID":"1","Image":"a.png"},{"ID":"2","Image":"b.png"}]})"));
    s.on("GET", "/web~a.png", FakeReply::bytes("A", "image/png"));
    s.on("GET", "/web~b.png", FakeReply::bytes(QByteArray(), "image/png"));
}

// The address is given without a scheme, as host(); the model has to complete it. The default
// workplace is the one that turns mobileWorkplace on.
static User ownUser(const FakeServer &s, const QString &workplace = QStringLiteral("ЛКмоб"))
{
    User u;
    u.url = s.host();
    u.login = QStringLiteral("Пётр И");
    u.password = QStringLiteral("secret");
    u.configName = QStringLiteral("Бухгалтерия");
    u.workplace = workplace;
    return u;
}

// Both roads begin with user info, so a single delayed route holds either of them.
void TestAuthorization::secondSignInIgnoredOnOtherRoads_data()
{
    QTest::addColumn<bool>("esia");
    QTest::newRow("ESIA road") << true;
    QTest::newRow("own-server road") << false;
}

// The counterpart of secondSignInIgnoredAndSectionsEmptied for the two roads that have no account
// request.
void TestAuthorization::secondSignInIgnoredOnOtherRoads()
{
    QFETCH(bool, esia);
    SessionFixture f;
    installRegionRoad(f.server);
    // Added on top of the region replies, so for paths registered twice the own-server reply is
    // the one in use. User info is replaced again below with a slow one.
    installOwnServer(f.server);
    FakeReply slow = FakeReply::json(esia ? QByteArray(R"({"Name":"u"})") : QByteArray(R"({"Server":"web srv"})"));
    slow.delayMs = 200;
    f.server.on("GET", "/mobile~project/GetUserInfo", slow);
    // Starts a sign-in on the row's road. It is called twice with equal arguments, the second time
    // while the first waits for its delayed reply.
    auto start = [&] {
        return esia ? f.auth().requestGosuslugiGetToken(nullptr, regionUser(f.server), QStringLiteral("srv"),
                                                        QStringLiteral("G-2"))
                    : f.auth().getUserInfo(nullptr, ownUser(f.server));
    };
    auto first = start();
    QVERIFY(f.auth().loading);
    QCoro::waitFor(start());
    QCoro::waitFor(std::move(first));
    QCOMPARE(f.server.requestsTo("/mobile~project/GetUserInfo").size(), 1);
    // User info alone would not show a second run that joins in later, so enter is counted too.
    QCOMPARE(f.server.requestsTo("/mobile~project/enter").size(), 1);
    // Polls the flag, as it may go down only after the awaited task has ended.
    QTRY_VERIFY(!f.auth().loading);
}

// The reference run of the own-server road. The GUID is known beforehand and not received from a
// token reply, and the routing value comes from the Server field of user info.
void TestAuthorization::ownServerRoadWire()
{
    SessionFixture f;
    installOwnServer(f.server);
    AuthorizationModel &a = f.auth();
    // Set before the call, since the very first request already sends it as a header.
    a.licGUID = QStringLiteral("7d4a0c2e-0000-1000-8000-010203040506");
    QObject screen;
    QCoro::waitFor(a.getUserInfo(&screen, ownUser(f.server)));
    // The pictures may still be arriving when getUserInfo returns, so the test waits for both
    // before it looks at the requests.
    QTRY_COMPARE(a.pictures.size(), 2);

    QCOMPARE(f.dialogs, QStringList{});
    // Five requests in all. Unlike on the region road, user info and enter carry no GUID in the
    // query: it goes in the licguid header, and the user's details go in the body of enter.
    QCOMPARE(
        f.server.targets(),
        (QList<QByteArray>{
            "GET "
            "/mobile~project/GetUserInfo?ConfigName=%D0%91%D1%83%D1%85%D0%B3%D0%B0%D0%BB%D1%82%D0%B5%D1%80%D0%B8%D1%8F"
            "&UserName=%D0%9F%D1%91%D1%82%D1%80%20%D0%98",
            "POST /mobile~project/enter",
            "GET "
            "/mobile~project/"
            "GetSectionList?Simple=1&png=1&theme=%D0%9C%D0%BE%D0%B1%D0%B8%D0%BB%D1%8C%D0%BD%D0%B0%D1%8F&Full=1",
            "GET /web~a.png", "GET /web~b.png"}));
    const auto &r = f.server.requests();
    const QByteArray guid = a.licGUID.toUtf8();
    QCOMPARE(ownHeaders(r[0]), (Headers{{"licguid", guid}, {"content-type", "application/json"}}));
    // The routing value is known from this request on, and is percent-encoded in the header: "web
    // srv" becomes "web%20srv".
    QCOMPARE(ownHeaders(r[1]),
             (Headers{{"licguid", guid}, {"content-type", "application/json"}, {"veskwebsrv", "web%20srv"}}));
    QCOMPARE(r[1].body,
             QByteArray(R"({"ConfigName":"Бухгалтерия","username":"Пётр И","password":"secret","workplace":"ЛКмоб"})"));
    QCOMPARE(ownHeaders(r[2]), (Headers{{"licguid", guid}, {"veskwebsrv", "web%20srv"}}));
    // Pictures get the routing value without the GUID, although both are set.
    QCOMPARE(ownHeaders(r[3]), (Headers{{"veskwebsrv", "web%20srv"}}));
    // The user entered just the host; the model stores the address with its scheme, and the form's
    // session must hold the same.
    QCOMPARE(a.url, f.server.baseUrl());
    QCOMPARE(f.form().session().url, f.server.baseUrl());
    QCOMPARE(f.param().licGUID, a.licGUID);
    QCOMPARE(a.authorizationctx.data(), &screen);
    QVERIFY(a.mobileWorkplace);
    QCOMPARE(a.sections.size(), 2);
    QCOMPARE(a.pictures[0], QByteArray("A"));
    // The empty b.png is replaced by the placeholder, so the pictures stay in step with the
    // sections by index.
    QCOMPARE(a.pictures[1], AuthorizationModel::placeholderPicture());
    QVERIFY(!a.loading);

    // A routing value with a colon goes unchanged; the workplace compares exactly.
    f.server.on("GET", "/mobile~project/GetUserInfo", FakeReply::json(R"({"Server":"10.0.0.1:8080"})"));
    // Signs in a second time on the same model, with the workplace in lower case, which must clear
    // the mobileWorkplace flag set by the first run.
    QCoro::waitFor(a.getUserInfo(&screen, ownUser(f.server, QStringLiteral("лкмоб"))));
    QCOMPARE(a.veskWebSrv, QStringLiteral("10.0.0.1:8080"));
    QVERIFY(!a.mobileWorkplace);
}

// The last column is the number of requests sent before the road stops. A full run has five: user
// info, enter, section list and two pictures.
void TestAuthorization::ownServerEnterFailures_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("dialogs");
    QTest::addColumn<int>("requests");
    const QByteArray info = "/mobile~project/GetUserInfo";
    const QByteArray enter = "/mobile~project/enter";
    // A failed sign-in always says so: no reply, or a reply that does not read.
    QTest::newRow("user info fails") << info << 200 << QByteArray("DROP")
                                     << QStringList{QStringLiteral("Сервер не отвечает!")} << 1;
    // Here a reply that cannot be read gets a message different from the one for no reply at all.
    QTest::newRow("user info not an object")
        << info << 200 << QByteArray("[]") << QStringList{QStringLiteral("Не удалось прочитать ответ сервера")} << 1;
    QTest::newRow("Server not text") << info << 200 << QByteArray(R"({"Server":1})")
                                     << QStringList{QStringLiteral("Не удалось прочитать ответ сервера")} << 1;
    // The dialog shows the bare code, where the region road puts a word before it.
    QTest::newRow("enter 500") << enter << 500 << QByteArray("{}") << QStringList{QStringLiteral("500")} << 2;
    QTest::newRow("enter error text") << enter << 200 << QByteArray(R"({"error":{"content":"Нет пользователя"}})")
                                      << QStringList{QStringLiteral("Нет пользователя")} << 2;
    // As on the region road, an error with empty content is no error, so all five requests are
    // sent.
    QTest::newRow("enter empty error") << enter << 200 << QByteArray(R"({"error":{"content":""}})") << QStringList{}
                                       << 5;
    // A failed enter ends this road after two requests, while the region road carries on to its
    // last step.
    QTest::newRow("enter no reply") << enter << 200 << QByteArray("DROP")
                                    << QStringList{QStringLiteral("Сервер не отвечает!")} << 2;
    QTest::newRow("enter body not JSON") << enter << 200 << QByteArray("<html>")
                                         << QStringList{QStringLiteral("Не удалось прочитать ответ сервера")} << 2;
    // The third request fails, and without sections there are no pictures to fetch.
    QTest::newRow("section list fails") << QByteArray("/mobile~project/GetSectionList") << 200 << QByteArray("DROP")
                                        << QStringList{QStringLiteral("Проблема с интернет соединением!")} << 3;
}

// Runs one row of the table above with the same override as regionRoadFailures: an empty method,
// registered before the normal routes.
void TestAuthorization::ownServerEnterFailures()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, dialogs);
    QFETCH(int, requests);
    SessionFixture f;
    FakeReply failing = FakeReply::json(body, status);
    failing.drop = body == "DROP";
    f.server.on("", path, failing);
    installOwnServer(f.server);
    // An empty workplace is passed in these rows, which must not stop the sign-in.
    QCoro::waitFor(f.auth().getUserInfo(nullptr, ownUser(f.server, QString())));
    // Each request once, a dropped one included.
    QTRY_COMPARE(f.server.requests().size(), requests);
    QCOMPARE(f.dialogs, dialogs);
    QVERIFY(!f.auth().loading);
    // A road that ended early must not leave sections behind; the full run of five requests is
    // exempt.
    if (requests < 5)
        QVERIFY(f.auth().sections.isEmpty());
}

// The three lists behind the own-server sign-in form. Each is read as item0, item1 and so on, up
// to the first number that is missing or whose value is not a text.
void TestAuthorization::ownServerLists()
{
    SessionFixture f;
    // There is no item2, so reading stops after item1 and "Г" under item3 is not taken.
    f.server.on("GET", "/mobile~project/getconfiglist",
                FakeReply::json(R"({"item0":"А","item1":"Б","other":"x","item3":"Г"})"));
    // The null at item1 ends the list, so "u2" is lost although it is a text. In the workplace
    // list below, the number 2 has the same effect.
    f.server.on("GET", "/mobile~project/getuserlist", FakeReply::json(R"({"item0":"u0","item1":null,"item2":"u2"})"));
    f.server.on("GET", "/mobile~project/getworkplacelist", FakeReply::json(R"({"item0":"w0","item1":2})"));
    AuthorizationModel &a = f.auth();
    a.licGUID = QStringLiteral("L");
    User u;
    u.url = f.server.host();
    a.licGUID.clear(); // sent even when empty
    QCoro::waitFor(a.getConfigList(u));
    a.licGUID = QStringLiteral("L");
    QCoro::waitFor(a.getUserList(f.server.host(), QStringLiteral("Кон 1")));
    // The ampersand belongs to the user name and must arrive as %26, or it would start another
    // query parameter.
    QCoro::waitFor(a.getWorkplaceList(f.server.host(), QStringLiteral("К"), QStringLiteral("a&b")));
    QCOMPARE(a.configList, (QStringList{QStringLiteral("А"), QStringLiteral("Б")}));
    QCOMPARE(a.userList, QStringList{QStringLiteral("u0")});
    QCOMPARE(a.workplaceList, QStringList{QStringLiteral("w0")});
    QCOMPARE(f.server.targets(),
             (QList<QByteArray>{"GET /mobile~project/getconfiglist",
                                "GET /mobile~project/getuserlist?ConfigName=%D0%9A%D0%BE%D0%BD%201",
                                "GET /mobile~project/getworkplacelist?ConfigName=%D0%9A&UserName=a%26b"}));
    // The first request was made with an empty GUID, and the header is there with an empty value.
    QCOMPARE(ownHeaders(f.server.requests().at(0)), (Headers{{"licguid", ""}}));
    QCOMPARE(ownHeaders(f.server.requests().at(1)), (Headers{{"licguid", "L"}}));

    // A failed fetch keeps the list it had.
    f.server.setDropConnections(true);
    QCoro::waitFor(a.getConfigList(u));
    QCOMPARE(a.configList.size(), 2);
}

// The table depends on the application version being "1.0.0" and on one region named "old" being
// in the list before the call. A row that fails expects "old" to survive, since the list is
// replaced as a whole or not at all.
void TestAuthorization::regionList_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("versionOk");

    QTest::newRow("same version") << QByteArray(
                                         R"({"app_version":"1.0.0","regions":[{"name":"A","host":"https://a.ru"}]})")
                                  << false << QStringList{QStringLiteral("A")} << true;
    // "any" matches whatever version is running. The hidden mark does not remove a region from the
    // list.
    QTest::newRow("any version, hidden kept")
        << QByteArray(
               R"({"app_version":"any","regions":[{"name":"A","host":"https://a.ru","hidden":"1"},{"name":"B","host":"http://b:8080"}]})")
        << false << QStringList{QStringLiteral("A"), QStringLiteral("B")} << true;
    // No version counts as a mismatch, but the list itself is still accepted, even empty.
    QTest::newRow("missing version") << QByteArray(R"({"regions":[]})") << false << QStringList{} << false;
    QTest::newRow("hosts without a web address left out")
        << QByteArray(
               R"({"app_version":"any","regions":[{"name":"A","host":"ftp://a"},{"name":"B","host":"b.ru"},{"name":"C","host":""},{"name":"D","host":"https://d"}]})")
        << false << QStringList{QStringLiteral("D")} << true;
    QTest::newRow("regions missing") << QByteArray(R"({"app_version":"any"})") << true
                                     << QStringList{QStringLiteral("old")} << true;
    // The version is missing here too, yet versionOk stays true: without a readable list of
    // regions the flag is left as it was. In the next two rows the list is an array, so the
    // missing version does clear the flag although the load fails.
    QTest::newRow("regions not a list") << QByteArray(R"({"regions":{}})") << true << QStringList{QStringLiteral("old")}
                                        << true;
    QTest::newRow("region not an object")
        << QByteArray(R"({"regions":["x"]})") << true << QStringList{QStringLiteral("old")} << false;
    QTest::newRow("region value not text")
        << QByteArray(R"({"regions":[{"name":1}]})") << true << QStringList{QStringLiteral("old")} << false;
    QTest::newRow("version after the list, escaped texts")
        << QByteArray(
               R"({"regions":[{"name":"\u0410 \"Б\"","host":"https:\/\/a.ru"},{"name":"В","host":"https://v.ru"}],"app_version":"1.0.0"})")
        << false << QStringList{QStringLiteral("А \"Б\""), QStringLiteral("В")} << true;
    QTest::newRow("version not text") << QByteArray(R"({"app_version":1,"regions":[]})") << true
                                      << QStringList{QStringLiteral("old")} << true;
    // The first region is valid, but it must not show up in the result: a later bad entry rejects
    // the whole list.
    QTest::newRow("a bad entry after good ones")
        << QByteArray(R"({"app_version":"any","regions":[{"name":"A","host":"https://a.ru"},{"name":"B","host":5}]})")
        << true << QStringList{QStringLiteral("old")} << true;
    // The regions are complete before the broken part, so this row fails only if the body is
    // checked to its end.
    QTest::newRow("bad JSON after the list")
        << QByteArray(R"({"app_version":"any","regions":[{"name":"A","host":"https://a.ru"}],"x":[1,,2]})") << true
        << QStringList{QStringLiteral("old")} << true;
    QTest::newRow("not JSON") << QByteArray("<html>") << true << QStringList{QStringLiteral("old")} << true;
    QTest::newRow("no reply") << QByteArray("DROP") << true << QStringList{QStringLiteral("old")} << true;
}

// Serves one body as the region list and checks the names, the version flag, the dialog and the
// signal.
void TestAuthorization::regionList()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, fails);
    QFETCH(QStringList, names);
    QFETCH(bool, versionOk);
    SessionFixture f;
    // This is the version the rows compare with. It is set for the whole process.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    FakeReply reply = FakeReply::json(body);
    reply.drop = body == "DROP";
    f.server.on("GET", "/regions.json", reply);
    // The model takes the address of the list from this variable. Each fixture has its own server,
    // so the variable has to be set again in each test that uses it.
    qputenv("LK_REGION_LIST_URL", (f.server.baseUrl() + QStringLiteral("/regions.json")).toUtf8());
    // Shows whether the old list was kept or replaced.
    f.auth().regions = {Region{QStringLiteral("old")}};
    QSignalSpy changed(&f.auth(), &AuthorizationModel::changed);
    QCoro::waitFor(f.auth().requestGetHost(nullptr));
    // One signal per load, whether it succeeds or fails.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(f.dialogs,
             fails ? QStringList{QStringLiteral("Ошибка при загрузке списка регионов, проверьте интернет соединение")}
                   : QStringList{});
    QStringList got;
    for (const Region &r : f.auth().regions)
        got << r.name;
    QCOMPARE(got, names);
    QCOMPARE(f.auth().versionOk, versionOk);
    QCOMPARE(ownHeaders(f.server.requests().at(0)), (Headers{{"content-type", "application/json"}}));
    // Fields absent from the reply get fixed values: "0" for gosuslugi and an empty text for
    // vorna. The appVersion is the running one, also in rows where the server says "any".
    if (!fails && !names.isEmpty()) {
        QCOMPARE(f.auth().regions[0].gosuslugi, QStringLiteral("0"));
        QCOMPARE(f.auth().regions[0].vorna, QString());
        QCOMPARE(f.auth().appVersion, QStringLiteral("1.0.0"));
    }
}

// The result is an empty text when there is a connection and a message when there is not. It is
// only returned: the check shows no dialog itself.
void TestAuthorization::checkConnection()
{
    SessionFixture f;
    // Status 500 still proves that the server can be reached, so the check must pass.
    f.server.on("GET", "/regions.json", FakeReply::json("{}", 500));
    qputenv("LK_REGION_LIST_URL", (f.server.baseUrl() + QStringLiteral("/regions.json")).toUtf8());
    QCOMPARE(QCoro::waitFor(f.auth().checkConnection()), QString());
    f.server.setDropConnections(true);
    QCOMPARE(QCoro::waitFor(f.auth().checkConnection()), QStringLiteral("Отсутствует интернет соединение"));
    QCOMPARE(f.dialogs, QStringList{});
}

// The region list and the connection check go the session's way: with the
// proxy on, through it. A proxy that answers nothing fails both, and the
// server, which would have answered directly, receives nothing.
void TestAuthorization::regionListAndCheckFollowTheProxy()
{
    // The direct route to the server is in working order throughout, so an empty request list at
    // the end shows that nothing went around the proxy.
    SessionFixture f;
    f.server.on("GET", "/regions.json", FakeReply::json(R"({"app_version":"any","regions":[]})"));
    qputenv("LK_REGION_LIST_URL", (f.server.baseUrl() + QStringLiteral("/regions.json")).toUtf8());
    // Listening on a port picked by the system and closing it again gives a port number on which
    // nobody answers, so the connection is refused at once and the test need not wait for a
    // timeout.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString port = QString::number(closed.serverPort());
    closed.close();
    f.auth().proxyData = ProxyData{QStringLiteral("127.0.0.1"), port, {}, {}, true};
    // The client is created anew after each change to proxyData, here and when the proxy is
    // switched off below.
    QVERIFY(QCoro::waitFor(f.auth().createHttpClient(nullptr)));
    // The proxy's port refuses: that is said as the proxy's, not the user's internet.
    QCOMPARE(QCoro::waitFor(f.auth().checkConnection()), kProxyConnectionRefused);
    QCoro::waitFor(f.auth().requestGetHost(nullptr));
    // The reason is appended to the dialog in this case, whereas a failure without a proxy gives
    // the text that regionList expects.
    QCOMPARE(f.dialogs, QStringList{QStringLiteral("Ошибка при загрузке списка регионов. ") + kProxyConnectionRefused});
    QVERIFY(f.server.requests().isEmpty());
    // Switched off again, both go directly.
    f.auth().proxyData.isOn = false;
    // Rebuilt without the proxy, the client must reach the server, which shows that the failure
    // above was tied to the proxy setting.
    QVERIFY(QCoro::waitFor(f.auth().createHttpClient(nullptr)));
    QCOMPARE(QCoro::waitFor(f.auth().checkConnection()), QString());
    QCoro::waitFor(f.auth().requestGetHost(nullptr));
    // One request from the check and one from the list. The dialog count stays at the single one
    // from the proxy failure.
    QCOMPARE(f.server.requestsTo("/regions.json").size(), 2);
    QCOMPARE(f.dialogs.size(), 1);
}

// Values typed by the user or sent by the server end up in queries and headers. The first half
// checks that they stay single values in a query, the second what happens to one that does not fit
// in a header.
void TestAuthorization::queryValuesEncodedAndHeadersChecked()
{
    SessionFixture f;
    installRegionRoad(f.server);
    // Replaces the token reply with values holding characters that have a meaning in a query: &
    // and = in the routing value, a space and # in the GUID.
    f.server.on("POST", "/mobile~account", FakeReply::json(R"({"status":"ok","veskwebsrv":"a&b=c","licguid":"x y#"})"));
    User u = regionUser(f.server, QStringLiteral("1&x=2"));
    QCoro::waitFor(f.auth().requestGetToken(nullptr, u));
    // Unencoded, the version "1&x=2" would arrive as version=1 plus a parameter x; encoded, it
    // stays one value.
    QCOMPARE(f.server.requests().at(0).query, QByteArray("single=1&version=1%26x%3D2"));
    QCOMPARE(f.server.requestsTo("/mobile~project/enter").at(0).query, QByteArray("LicGUID=x%20y%23&IP=a%26b%3Dc"));

    // A routing value with a line break never reaches a header.
    f.server.clearRequests();
    // In the raw literal \r\n is still a JSON escape, and it turns into a real line break when the
    // reply is parsed. Put into a header unchanged, it would end that header and begin a new one.
    f.server.on("POST", "/mobile~account",
                FakeReply::json(R"({"status":"ok","veskwebsrv":"a\r\nX-Evil: 1","licguid":"g"})"));
    QCoro::waitFor(f.auth().requestGetToken(nullptr, u));
    // Looks through all requests of this sign-in, since several of them carry the routing value.
    for (const RecordedRequest &r : f.server.requests())
        QVERIFY2(!r.hasHeader("x-evil"), r.target().constData());
    // The image list request, which needs the routing value as a header, is not sent at all, and
    // the sign-in must still finish and lower its flag.
    QVERIFY(f.server.requestsTo("/mobile~resources/GetImage").isEmpty());
    QVERIFY(!f.auth().loading);
}

#endif

// Generates main() with an application object, which the network code and the event loop need. The
// .moc file is included because the Q_OBJECT class is defined in a .cpp file; without it the
// class's meta-object code would be missing at link time.
QTEST_MAIN(TestAuthorization)
#include "tst_authorization.moc"
