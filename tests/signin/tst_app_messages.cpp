/*
 * Checks that a message raised by the session or form model ends up as exactly one alert,
 * whichever of three screens is showing, and that the sign-out announcement reaches the same
 * three. A test builds its own SigninFixture, puts up a screen, raises the message through a
 * model, and then polls the navigator's overlays until the expected dialog is there. Closing goes
 * through the dialog's own button, including the case where that also closes the sheet beneath it.
 * Table rows come from the _data slots, which Qt Test pairs with the tests by name.
 */
#include <QLabel>
#include <QTest>

#include <QCoroTask>

#include "app/my_home_page.h"
#include "authorization/authorization.h"
#include "ui/sheet_kit.h"
#include "form_widgets/form_field_widget/notification_dialog.h"
#include "signin_fixture.h"
#include "support/test_env.h"

// The models' message dialogs open once, on whatever screen shows.
class TestAppMessages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void oneDialogOnEveryScreen_data();
    void oneDialogOnEveryScreen();
    void okClosesTheNotificationSheet();
    void signOutAnnouncementOnEveryScreen_data();
    void signOutAnnouncementOnEveryScreen();
};

namespace {

// Both enums travel through the data tables as int columns and are cast back in the tests, so they
// need no meta-type registration.
enum Screen { BarePage, StartScreen, PageOverStartScreen };
enum Source { SessionError, FormError, FormMessage };

// Filters the open overlays down to alerts, keeping the navigator's order. Sheets and other
// overlays are skipped, so a count of 1 holds even with a sheet open below.
QList<AlertDialog *> alerts(Navigator *nav)
{
    QList<AlertDialog *> list;
    for (Overlay *o : nav->overlays())
        if (auto *d = qobject_cast<AlertDialog *>(o))
            list << d;
    return list;
}

// The QTRY_VERIFY in here returns from this helper only, not from the test that called it. Callers
// therefore check QTest::currentTestFailed() afterwards and stop there.
void showScreen(SigninFixture &f, Screen screen)
{
    if (screen == BarePage) {
        f.nav->setRoot(new QWidget);
        return;
    }
    // The start screen asks for its regions when shown, so the route has to be in place before the
    // page is created.
    f.regions(R"([{"name":"Тест","host":"127.0.0.1","gosuslugi":"0","vorna":"0"}])");
    auto *page = new MyHomePage(&f.context);
    f.nav->setRoot(page);
    // The region list is in, so that nothing else opens a dialog.
    QTRY_VERIFY(page->authorizationScreen() && page->authorizationScreen()->regionListLoaded());
    // The start screen stays underneath, while topPage() now gives the plain widget that the tests
    // pass as the message's origin.
    if (screen == PageOverStartScreen)
        f.nav->push(new QWidget);
}

} // namespace

void TestAppMessages::oneDialogOnEveryScreen_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("button");
    const QList<std::pair<const char *, Screen>> screens = {{"bare page", BarePage},
                                                            {"start screen", StartScreen},
                                                            {"page over start screen", PageOverStartScreen}};
    // Three screens times three sources gives nine rows, named like "bare page, form error".
    for (const auto &[name, screen] : screens) {
        // The button captions differ in case: "Ок" for the session error, "ОК" for the two form
        // dialogs. The test finds the button by this exact text.
        QTest::addRow("%s, session error", name)
            << int(screen) << int(SessionError) << QStringLiteral("Ошибка") << QStringLiteral("Ок");
        QTest::addRow("%s, form error", name)
            << int(screen) << int(FormError) << QStringLiteral("Ошибка") << QStringLiteral("ОК");
        QTest::addRow("%s, form message", name)
            << int(screen) << int(FormMessage) << QStringLiteral("Информация") << QStringLiteral("ОК");
    }
}

void TestAppMessages::oneDialogOnEveryScreen()
{
    QFETCH(int, screen);
    QFETCH(int, source);
    QFETCH(QString, title);
    QFETCH(QString, button);
    SigninFixture f;
    showScreen(f, Screen(screen));
    if (QTest::currentTestFailed())
        return;
    // Starting from zero alerts makes the later count of 1 belong to the message raised below.
    QVERIFY(alerts(f.nav).isEmpty());

    const QString text = QStringLiteral("Сервер недоступен");
    switch (Source(source)) {
    case SessionError:
        emit f.auth().errorMessage(QStringLiteral("Ошибка"), text, f.nav->topPage());
        break;
    case FormError:
        f.form().showError(text, f.nav->topPage());
        break;
    case FormMessage:
        f.form().showMsg(text, f.nav->topPage());
        break;
    }
    QTRY_COMPARE(alerts(f.nav).size(), 1);
    // QTRY_COMPARE stops at the first moment the count is 1. One more round of events gives a
    // second dialog, if one is queued, the chance to open before the count is taken again.
    QCoreApplication::processEvents();
    const QList<AlertDialog *> open = alerts(f.nav);
    QCOMPARE(open.size(), 1);
    AlertDialog *d = open.first();
    QCOMPARE(d->titleLabel()->text(), title);
    QCOMPARE(f.dialogTexts(), QStringList{text});
    QCOMPARE(d->isDismissible(), false);
    QVERIFY(d->button(button));
    d->button(button)->click();
    QTRY_VERIFY(alerts(f.nav).isEmpty());
}

void TestAppMessages::okClosesTheNotificationSheet()
{
    SigninFixture f;
    f.nav->setRoot(new QWidget);
    auto *sheet = new notification_dialog::NotificationDialog(&f.context, f.nav);
    f.nav->open(sheet);
    // An object that belongs to the sheet; passed as a message's origin, it ties that message to
    // the sheet.
    QObject *inside = sheet->header();

    // A message from elsewhere leaves the sheet open.
    f.form().showMsg(QStringLiteral("Готово"), f.nav->topPage());
    QTRY_COMPARE(alerts(f.nav).size(), 1);
    alerts(f.nav).first()->button(QStringLiteral("ОК"))->click();
    // The first alert has to be gone before the next message, or first() could return the old one.
    QTRY_VERIFY(alerts(f.nav).isEmpty());
    QVERIFY(!sheet->isFinished());

    // One from inside the sheet closes it with its "ОК".
    f.form().showError(QStringLiteral("Не удалось"), inside);
    QTRY_COMPARE(alerts(f.nav).size(), 1);
    // The sheet must outlast the alert's opening; only the click below may finish it.
    QVERIFY(!sheet->isFinished());
    alerts(f.nav).first()->button(QStringLiteral("ОК"))->click();
    QTRY_VERIFY(sheet->isFinished());
    // Finishing and leaving the overlay list are waited for separately, since a finished sheet may
    // still be listed for a moment.
    QTRY_VERIFY(f.nav->overlays().isEmpty());
}

void TestAppMessages::signOutAnnouncementOnEveryScreen_data()
{
    QTest::addColumn<int>("screen");
    QTest::newRow("bare page (section page of an own server)") << int(BarePage);
    QTest::newRow("start screen") << int(StartScreen);
    QTest::newRow("page over start screen") << int(PageOverStartScreen);
}

void TestAppMessages::signOutAnnouncementOnEveryScreen()
{
    QFETCH(int, screen);
    SigninFixture f;
    showScreen(f, Screen(screen));
    if (QTest::currentTestFailed())
        return;
    // This ping reply carries the command "token:exit", which is what brings up the announcement.
    f.server.on("GET", "/mobile~project/ping",
                FakeReply::json(R"({"ID":"5","Time":"","Title":"","Command":"token:exit","content":""})"));
    QVERIFY(QCoro::waitFor(f.auth().createHttpClient()));
    // The session has to point at the fake server and carry an identifier before the pings begin.
    f.form().session().url = f.server.baseUrl();
    f.form().session().licGUID = QStringLiteral("G1");
    // Set before timerPing so that a ping comes well within the default wait of QTRY_VERIFY.
    f.auth().setPingInterval(std::chrono::milliseconds(20));
    f.auth().timerPing(f.nav->topPage());
    // topOverlay() is tested first because it is null until something opens.
    QTRY_VERIFY(f.nav->topOverlay() && f.nav->topOverlay()->objectName() == u"resumeMessage");
    // The route would answer each further ping with the same command while the fixture is closing
    // down.
    f.auth().timer->stop();
}

QTEST_MAIN(TestAppMessages)
#include "tst_app_messages.moc"
