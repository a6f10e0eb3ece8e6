#include <QSettings>
#include <QTest>

#include "authorization/home.h"
#include "form_widgets/form_field_widget/esia_dialog.h"
#include "signin_fixture.h"
#include "support/test_env.h"

// The ESIA sheet against a local page that stands in for ESIA.
class TestEsia : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void sessionOnlyFromEndAddress();
    void jsonPart();
};

void TestEsia::sessionOnlyFromEndAddress()
{
    SigninFixture f;
    f.regions("[]");
    f.server.on("GET", "/esia", [](const RecordedRequest &r) {
        // The start page carries a session-like text but is no end page.
        if (r.query == "client_type=mobile")
            return FakeReply::bytes(R"(<html><body>{"Guid":"EVIL","veskWebSrv":"x"}<script>setTimeout(function(){location='/other'},50)</script></body></html>)",
                                    "text/html");
        return FakeReply::json("{}", 404);
    });
    f.server.on("GET", "/other", FakeReply::bytes(R"(<html><body>{"Guid":"EVIL2"}<script>setTimeout(function(){location='/esia_auth?what=esia_auth&client_type=mobile&x=1'},50)</script></body></html>)", "text/html"));
    f.server.on("GET", "/esia_auth", FakeReply::json(R"({"Guid":"G-ESIA","veskWebSrv":"srv"})"));
    f.server.on("GET", "/mobile~project/GetUserInfo", FakeReply::json("{}"));
    f.enterRoutes();
    QVERIFY(QCoro::waitFor(f.auth().createHttpClient(nullptr)));
    auto *screen = new QWidget;
    f.nav->setRoot(screen);
    User u;
    u.url = f.server.baseUrl();
    u.login = QStringLiteral("esia-user");
    WindowsContainerWidget *sheet = openGosuslugiDialog(&f.context, screen, u);
    QVERIFY(sheet);
    QCOMPARE(sheet->startAddress(), f.server.baseUrl() + QStringLiteral("/esia?client_type=mobile"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(f.nav->topPage()), 60000);
    const auto infos = f.server.requestsTo("/mobile~project/GetUserInfo");
    QCOMPARE(infos.size(), 1);
    QCOMPARE(infos.first().query, QByteArray("LicGUID=G-ESIA&ConfigName=&UserName="));
    QCOMPARE(f.form().licGUID, QStringLiteral("G-ESIA"));
    QCOMPARE(f.server.requestsTo("/mobile~project/enter").size(), 1);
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
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    TestEsia test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_esia.moc"
