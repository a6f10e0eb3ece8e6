// The idle steps after the home screen's first load. They run once per
// process, so the cases share one program and run in order: a screen gone
// before the first step, then one covered and shown again.

#include <QApplication>
#include <QSet>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include "authorization/home.h"
#include "form_widgets/element_picture.h"
#include "form_widgets/warm_up.h"
#include "home_fixture.h"
#include "support/test_env.h"

class TestWarmUp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void goneScreenStopsTheSteps();
    void coveredScreenPausesThemAndShowsNothing();
};

namespace {

// Waits until the events queued so far, and those they queue in turn, have
// run: two markers in a row, each queued behind what waits.
bool drained()
{
    bool first = false;
    bool second = false;
    QTimer::singleShot(0, qApp, [&] {
        first = true;
        QTimer::singleShot(0, qApp, [&] { second = true; });
    });
    return QTest::qWaitFor([&] { return first && second; }, 5000);
}

Home *openHome(HomeFixture &f)
{
    f.server.on("GET", "/web~a", FakeReply::bytes(pngOf(Qt::blue), "image/png"));
    f.app->authorization().sections = {section(u"1"_qs, u"A"_qs, u"null"_qs, u"a"_qs)};
    auto *home = new Home(f.app.get());
    f.nav->push(home);
    return home;
}

} // namespace

void TestWarmUp::goneScreenStopsTheSteps()
{
    QVERIFY(!warm_up::isDone());
    const int all = warm_up::stepsLeft();
    HomeFixture f;
    Home *home = openHome(f);
    // Gone as its first load ends: before any step could run.
    connect(home, &Home::loaded, home, [&f, home] { f.nav->removePage(home); });
    QTRY_VERIFY(f.nav->topPage() == f.root);
    QVERIFY(drained());
    QVERIFY(drained());
    QCOMPARE(warm_up::stepsLeft(), all);
}

void TestWarmUp::coveredScreenPausesThemAndShowsNothing()
{
    const int all = warm_up::stepsLeft();
    QVERIFY(all > 0);
    HomeFixture f;
    const QWidgetList windows = QApplication::topLevelWidgets();
    Home *home = openHome(f);
    auto *cover = new QWidget;
    // Covered as its first load ends, as by a tap on a row: the steps wait.
    connect(home, &Home::loaded, home, [&f, cover] { f.nav->push(cover); });
    QTRY_VERIFY(f.nav->topPage() == cover);
    QVERIFY(!home->isVisible());
    QVERIFY(drained());
    QVERIFY(drained());
    QCOMPARE(warm_up::stepsLeft(), all);

    // Shown again: the steps go on from the one that waited and end.
    f.nav->pop();
    QVERIFY(home->isVisible());
    const QImage before = f.nav->grab().toImage();
    QTRY_VERIFY(warm_up::isDone());
    QVERIFY(drained());
    // Nothing drawn on the screen, no window of its own, nothing sent.
    QCOMPARE(f.nav->grab().toImage(), before);
    const QWidgetList after = QApplication::topLevelWidgets();
    QCOMPARE(QSet<QWidget *>(after.begin(), after.end()), QSet<QWidget *>(windows.begin(), windows.end()));
    QCOMPARE(f.server.requests().size(), 1);
    QCOMPARE(f.server.requests().at(0).target(), QByteArray("/web~a"));
    // The picture decoders were loaded on a worker; it ends.
    QVERIFY(element_picture::workers()->waitForDone(10000));
}

QTEST_MAIN(TestWarmUp)
#include "tst_warm_up.moc"
