#include <QAccessible>
#include <QDeadlineTimer>
#include <QOpenGLContext>
#include <QSettings>
#include <QTest>

#include "authorization/home.h"
#include "authorization/signin_flow.h"
#include "form_widgets/form_field_widget/esia_dialog.h"
#include "signin_fixture.h"
#include "support/test_env.h"

// The ESIA sheet against a local page that stands in for ESIA.
class TestEsia : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void shareContextComesWithTheFirstSheet();
    void sessionOnlyFromEndAddress();
    void organisationChoice();
    void closedBeforeTheEndPage();
    void closedWhileTheEndPageIsRead_data();
    void closedWhileTheEndPageIsRead();
    void jsonPart();
};

namespace {

// A plain screen as the root and the ESIA sheet opened over it for a user of the fake server.
WindowsContainerWidget *openOnScreen(SigninFixture &f, const QString &login = QString())
{
    if (!QCoro::waitFor(f.auth().createHttpClient(nullptr)))
        return nullptr;
    f.nav->setRoot(new QWidget);
    User u;
    u.url = f.server.baseUrl();
    u.login = login;
    return openGosuslugiDialog(&f.context, f.nav->topPage(), u, signin_flow::openHome);
}

} // namespace

void TestEsia::shareContextComesWithTheFirstSheet()
{
    SigninFixture f;
    f.regions("[]");
    f.server.on("GET", "/esia", FakeReply::bytes("<html><body>Вход</body></html>", "text/html; charset=utf-8"));
    f.enterRoutes();
    // The client runs without a GL context until a web page is first needed.
    QVERIFY(!QOpenGLContext::globalShareContext());
    WindowsContainerWidget *sheet = openOnScreen(f);
    QVERIFY(sheet && sheet->webView());
    QVERIFY(QOpenGLContext::globalShareContext());
    // A screen reader names the sheet (its header has no title).
    QCOMPARE(QAccessible::queryAccessibleInterface(sheet)->text(QAccessible::Name),
             QString::fromUtf8("Вход через ЕСИА"));
    // The engine started on it shows the start page.
    QTRY_VERIFY_WITH_TIMEOUT(!f.server.requestsTo("/esia").isEmpty(), 60000);
    QPointer<WindowsContainerWidget> guard(sheet);
    sheet->done({});
    QTRY_VERIFY(guard.isNull() || guard->isFinished());
}

void TestEsia::sessionOnlyFromEndAddress()
{
    SigninFixture f;
    f.regions("[]");
    f.server.on("GET", "/esia", [](const RecordedRequest &r) {
        // The start page carries a session-like text but is no end page.
        if (r.query == "client_type=mobile")
            return FakeReply::bytes(
                R"(<html><body>{"Guid":"EVIL","veskWebSrv":"x"}<script>setTimeout(function(){location='/other'},50)</script></body></html>)",
                "text/html");
        return FakeReply::json("{}", 404);
    });
    f.server.on(
        "GET", "/other",
        FakeReply::bytes(
            R"(<html><body>{"Guid":"EVIL2"}<script>setTimeout(function(){location='/esia_auth?what=esia_auth&client_type=mobile&x=1'},50)</script></body></html>)",
            "text/html"));
    f.server.on("GET", "/esia_auth", FakeReply::json(R"({"Guid":"G-ESIA","veskWebSrv":"srv"})"));
    f.server.on("GET", "/mobile~project/GetUserInfo", FakeReply::json("{}"));
    f.enterRoutes();
    WindowsContainerWidget *sheet = openOnScreen(f, QStringLiteral("esia-user"));
    QVERIFY(sheet);
    QCOMPARE(sheet->startAddress(), f.server.baseUrl() + QStringLiteral("/esia?client_type=mobile"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(f.nav->topPage()), 60000);
    const auto infos = f.server.requestsTo("/mobile~project/GetUserInfo");
    QCOMPARE(infos.size(), 1);
    QCOMPARE(infos.first().query, QByteArray("LicGUID=G-ESIA&ConfigName=&UserName="));
    QCOMPARE(f.form().session().licGUID, QStringLiteral("G-ESIA"));
    QCOMPARE(f.server.requestsTo("/mobile~project/enter").size(), 1);
}

void TestEsia::closedBeforeTheEndPage()
{
    SigninFixture f;
    f.regions("[]");
    // The start page never leads on; the user closes the sheet there.
    f.server.on("GET", "/esia", FakeReply::bytes("<html><body>Вход</body></html>", "text/html; charset=utf-8"));
    f.server.on("GET", "/esia_auth", FakeReply::json(R"({"Guid":"G-LATE","veskWebSrv":"srv"})"));
    f.enterRoutes();
    WindowsContainerWidget *sheet = openOnScreen(f);
    QVERIFY(sheet);
    QWidget *screen = f.nav->topPage();
    QPointer<WindowsContainerWidget> guard(sheet);
    QTRY_VERIFY_WITH_TIMEOUT(!f.server.requestsTo("/esia").isEmpty(), 60000);
    sheet->done({});
    // With the sheet its page is gone; a request the client had set off by
    // then reaches the server before the marker does.
    QTRY_VERIFY(guard.isNull());
    QVERIFY(f.marker());
    // Nothing signed in, nothing asked of the server after the start page.
    QCOMPARE(f.nav->topPage(), screen);
    QVERIFY(f.server.requestsTo("/esia_auth").isEmpty());
    QVERIFY(f.server.requestsTo("/mobile~project/GetUserInfo").isEmpty());
    QVERIFY(f.form().session().licGUID.isEmpty());
    QVERIFY(!f.auth().loading);
}

void TestEsia::closedWhileTheEndPageIsRead_data()
{
    QTest::addColumn<QByteArray>("body"); // what the end page holds
    QTest::newRow("no data") << QByteArray("Нет данных");
    QTest::newRow("a session") << QByteArray(R"({"Guid":"G-LATE","veskWebSrv":"srv"})");
    QTest::newRow("a refusal") << QByteArray(R"({"reason":"r","r":"Отказано"})");
}

void TestEsia::closedWhileTheEndPageIsRead()
{
    QFETCH(QByteArray, body);
    SigninFixture f;
    f.regions("[]");
    f.server.on(
        "GET", "/esia",
        FakeReply::bytes(
            R"(<html><body><script>setTimeout(function(){location='/esia_auth?what=esia_auth&client_type=mobile'},50)</script></body></html>)",
            "text/html"));
    // Once loaded, the end page keeps its script busy for a while, so reading it waits.
    f.server.on("GET", "/esia_auth",
                FakeReply::bytes("<html><body>" + body +
                                     "<script>window.onload=function(){setTimeout(function(){"
                                     "var t=Date.now()+5000;while(Date.now()<t){}},0)}</script></body></html>",
                                 "text/html; charset=utf-8"));
    f.enterRoutes();
    WindowsContainerWidget *sheet = openOnScreen(f);
    QVERIFY(sheet);
    QWidget *screen = f.nav->topPage();
    QPointer<WindowsContainerWidget> guard(sheet);
    QTRY_VERIFY_WITH_TIMEOUT(guard && sheet->reading(), 60000);
    sheet->done({});
    // The answer comes in while the closed sheet still waits for its deletion
    // (plain event processing leaves that for later).
    QDeadlineTimer deadline(60000);
    while (guard && sheet->reading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QVERIFY(guard && !sheet->reading());
    QTRY_VERIFY(guard.isNull());
    // A request the client had set off by then reaches the server before the marker does.
    QVERIFY(f.marker());
    // No error, no session, no new page: closing started nothing.
    QCOMPARE(f.nav->topPage(), screen);
    QCOMPARE(f.nav->overlays().size(), 0);
    QCOMPARE(f.dialogTexts(), QStringList());
    QVERIFY(f.server.requestsTo("/mobile~project/GetUserInfo").isEmpty());
    QVERIFY(f.form().session().licGUID.isEmpty());
    QVERIFY(!f.auth().loading);
}

void TestEsia::organisationChoice()
{
    SigninFixture f;
    f.regions("[]");
    f.server.on("GET", "/esia", [](const RecordedRequest &r) {
        if (r.query == "client_type=mobile")
            return FakeReply::bytes(
                R"(<html><body><script>setTimeout(function(){location='/esia_auth?what=esia_auth&client_type=mobile'},50)</script></body></html>)",
                "text/html");
        if (r.query.startsWith("what=esia_org&"))
            return FakeReply::json(R"({"Guid":"G-ORG","veskWebSrv":"srv-org"})");
        return FakeReply::json("{}", 404);
    });
    f.server.on("GET", "/esia_auth",
                FakeReply::json(
                    R"({"orgs":[{"ksp":101,"orgname":"ООО Ромашка"},{"ksp":202,"orgname":"ИП Петров"}],)"
                    R"("snils":"123-456-789 01","lastName":"Иванов","firstName":"Пётр","middleName":"Сергеевич"})"));
    f.server.on("GET", "/mobile~project/GetUserInfo", FakeReply::json("{}"));
    f.enterRoutes();
    WindowsContainerWidget *sheet = openOnScreen(f);
    QVERIFY(sheet);
    QPointer<WindowsContainerWidget> guard(sheet);

    // The end page's organisations become buttons named after them.
    QTRY_VERIFY_WITH_TIMEOUT(guard && sheet->orgsLoaded(), 60000);
    QCOMPARE(sheet->orgs().size(), 2);
    QCOMPARE(sheet->orgs().at(1).ksp, 202);
    QCOMPARE(sheet->snils(), QStringLiteral("123-456-789 01"));
    QTRY_VERIFY(findButton(sheet, QStringLiteral("ООО Ромашка")));
    QAbstractButton *second = findButton(sheet, QStringLiteral("ИП Петров"));
    QVERIFY(second);
    QVERIFY(f.server.requestsTo("/mobile~project/GetUserInfo").isEmpty());

    // The chosen one is asked for with the SNILS and the names percent-encoded;
    // its session signs in.
    tap(second);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(f.nav->topPage()), 20000);
    QList<QByteArray> orgQueries;
    for (const RecordedRequest &r : f.server.requestsTo("/esia"))
        if (r.query.startsWith("what=esia_org"))
            orgQueries << r.query;
    QCOMPARE(orgQueries, QList<QByteArray>{"what=esia_org&client_type=mobile&ksp=202&snils=123-456-789%2001"
                                           "&lastName=%D0%98%D0%B2%D0%B0%D0%BD%D0%BE%D0%B2"
                                           "&middleName=%D0%A1%D0%B5%D1%80%D0%B3%D0%B5%D0%B5%D0%B2%D0%B8%D1%87"
                                           "&firstName=%D0%9F%D1%91%D1%82%D1%80"});
    const auto infos = f.server.requestsTo("/mobile~project/GetUserInfo");
    QCOMPARE(infos.size(), 1);
    QCOMPARE(infos.first().query, QByteArray("LicGUID=G-ORG&ConfigName=&UserName="));
    QCOMPARE(f.form().session().licGUID, QStringLiteral("G-ORG"));
    QCOMPARE(f.server.requestsTo("/mobile~project/enter").size(), 1);
    QVERIFY(!guard || guard->isFinished());
}

void TestEsia::jsonPart()
{
    bool ok = false;
    QCOMPARE(WindowsContainerWidget::jsonPart(QStringLiteral("<pre>{\"a\":1}</pre>"), &ok), QByteArray("{\"a\":1}"));
    QVERIFY(ok);
    WindowsContainerWidget::jsonPart(QStringLiteral("{\"a\":1}"), &ok);
    QVERIFY(!ok);
    WindowsContainerWidget::jsonPart(QStringLiteral("<p>none</p>"), &ok);
    QVERIFY(!ok);
}

int main(int argc, char **argv)
{
    // No Qt::AA_ShareOpenGLContexts, as in the client: the sheet makes the
    // engine's share context when it first opens.
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    TestEsia test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_esia.moc"
