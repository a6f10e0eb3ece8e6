/*
 * Checks how a location string becomes screens, in two layers. The table-driven tests call the
 * router's static functions with a path and the home-opened flag and compare the returned result,
 * so they need no window. The others build a real window and application object per test, feed
 * locations through build() and then go(), and look at the page stack, the start screen's request
 * and the emitted signals. The outcome depends on the current location, the home-opened flag and
 * the pages already pushed, so the order of those calls is part of each case.
 */
#include <QSignalSpy>
#include <QTest>

#include "models/app_context.h"
#include "app/main_window.h"
#include "app/my_app.h"
#include "app/my_home_page.h"
#include "ui/navigator.h"
#include "app/router.h"
#include "section/deep_link_section.h"
#include "support/test_env.h"

// The client's window with its application object; homeOpened stands for the
// session model's flag.
struct AppFixture {
    // Declaration order matters: the window takes the context's address and the application object
    // takes both, and members are destroyed in reverse, so each outlives what points to it.
    AppContext context;
    MainWindow window{&context};
    MyApp app{&context, &window};
    bool homeOpened = false;
    AppFixture()
    {
        // The lambda reads the member at the moment it is called, so a test can flip homeOpened
        // after build() and the next go() sees the new value. It holds this, so the fixture must
        // stay where it was made.
        app.setHomeOpenedSource([this] { return homeOpened; });
        window.show();
    }
    Navigator *nav() { return window.navigator(); }
};

// Qt Test runs initTestCase once before the rest, and calls routes() and pathOf() once per row of
// the _data slot of the same name.
class TestRouter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initTestEnvironment();
        // The signal spies keep FormData arguments as QVariant, and value<FormData>() takes them
        // out again, so the type has to be known to the meta-type system.
        qRegisterMetaType<FormData>();
    }

    void formData();
    void routes_data();
    void routes();
    void pathOf_data();
    void pathOf();

    void firstLocationShowsTheStartScreen();
    void deepLinkWithoutHomeScreenCarriesTheRequest();
    void deepLinkWithHomeScreenStartsTheProgramAndKeepsThePages();
    void testLinkOpensTheTestPageOverTheStartScreen();
    void laterLocationsReuseTheOneStartScreen();
    void sameLocationAgainKeepsThePages();
    void splashStaysUntilTheStartScreenHasReadTheDevice();
};

void TestRouter::formData()
{
    const FormData e = FormData::empty();
    QCOMPARE(e.progId, QString());
    QCOMPARE(e.typeId, QString());
    QCOMPARE(e.docId, QString());
    QVERIFY(!e.isComplete());
    // One missing part is enough to make a request incomplete: here the type is empty while the
    // program and document are set.
    QVERIFY(!FormData(QStringLiteral("7"), QString(), QStringLiteral("15")).isComplete());
    const FormData f(QStringLiteral("7"), QStringLiteral("2"), QStringLiteral("15"));
    QVERIFY(f.isComplete());
    QCOMPARE(f.progId, QStringLiteral("7"));
    QCOMPARE(f.typeId, QStringLiteral("2"));
    QCOMPARE(f.docId, QStringLiteral("15"));
}

void TestRouter::routes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("homeOpened");
    QTest::addColumn<int>("page");            // RouteResult::Page
    QTest::addColumn<QString>("location");    // where the router ends
    // Rows ending at the start screen need exactly three entries, since routes() reads at(0) to
    // at(2); test page rows hold one, the item id.
    QTest::addColumn<QStringList>("request"); // start screen's request or test item
    QTest::addColumn<QStringList>("program"); // program started at once, prog/type/doc

    const int start = int(RouteResult::Page::StartScreen);
    const int test = int(RouteResult::Page::TestPage);
    // The two are not interchangeable: none has no entries and means no program is started, while
    // empty has three empty strings and stands for an empty request.
    const QStringList none;
    const QStringList empty{QString(), QString(), QString()};
    const QStringList p7{QStringLiteral("7"), QStringLiteral("2"), QStringLiteral("15")};

    QTest::newRow("root") << "/" << false << start << "/" << empty << none;
    QTest::newRow("root, home open") << "/" << true << start << "/" << empty << none;
    QTest::newRow("empty path is root") << "" << false << start << "/" << empty << none;
    QTest::newRow("appload redirects to root") << "/appload" << false << start << "/" << empty << none;
    QTest::newRow("appload, home open") << "/appload" << true << start << "/" << empty << none;
    QTest::newRow("deep link goes to its page variant")
        << "/appload/Prog7/Type2/Doc15" << false << start << "/appload/Prog7/Type2/Doc15/page" << p7 << none;
    // With the home screen open the same link moves from the request column to the program column:
    // 7/2/15 is started at once, the request stays empty and the location ends at the root instead
    // of the page variant.
    QTest::newRow("deep link, home open: program and back to root")
        << "/appload/Prog7/Type2/Doc15" << true << start << "/" << empty << p7;
    QTest::newRow("page variant directly")
        << "/appload/Prog7/Type2/Doc15/page" << false << start << "/appload/Prog7/Type2/Doc15/page" << p7 << none;
    QTest::newRow("page variant, home open: no program start")
        << "/appload/Prog7/Type2/Doc15/page" << true << start << "/appload/Prog7/Type2/Doc15/page" << p7 << none;
    // Only the ids are decoded: %D0%90%20 becomes the Cyrillic letter and a space in the request,
    // while the location keeps its encoded form.
    QTest::newRow("encoded ids are decoded")
        << "/appload/ProgABC-1/TypeX/Doc%D0%90%20b" << false << start << "/appload/ProgABC-1/TypeX/Doc%D0%90%20b/page"
        << QStringList{QStringLiteral("ABC-1"), QStringLiteral("X"), QStringLiteral("А b")} << none;
    // Only the leading literal is cut off, so ProgProg gives the id Prog and not an empty one.
    QTest::newRow("parameter repeating the literal")
        << "/appload/ProgProg/TypeType/DocDoc" << false << start << "/appload/ProgProg/TypeType/DocDoc/page"
        << QStringList{QStringLiteral("Prog"), QStringLiteral("Type"), QStringLiteral("Doc")} << none;
    QTest::newRow("query is no part of the path")
        << "/appload/Prog7/Type2/Doc15?x=1#top" << false << start << "/appload/Prog7/Type2/Doc15/page" << p7 << none;
    // A path that matches nothing still ends at the start screen with an empty request, and its
    // location is kept as given, with no redirect to the root.
    QTest::newRow("lower-case literal matches nothing")
        << "/appload/prog7/Type2/Doc15" << false << start << "/appload/prog7/Type2/Doc15" << empty << none;
    QTest::newRow("lower-case literal, home open")
        << "/appload/prog7/Type2/Doc15" << true << start << "/appload/prog7/Type2/Doc15" << empty << none;
    QTest::newRow("empty parameter matches nothing")
        << "/appload/Prog/Type2/Doc15" << true << start << "/appload/Prog/Type2/Doc15" << empty << none;
    QTest::newRow("extra segment matches nothing")
        << "/appload/Prog7/Type2/Doc15/x" << false << start << "/appload/Prog7/Type2/Doc15/x" << empty << none;
    QTest::newRow("test link") << "/appload/testlink42" << false << test << "/appload/testlink42"
                               << QStringList{QStringLiteral("42")} << none;
    QTest::newRow("test link, home open")
        << "/appload/testlink42" << true << test << "/appload/testlink42" << QStringList{QStringLiteral("42")} << none;
    QTest::newRow("test link without id matches nothing")
        << "/appload/testlink" << false << start << "/appload/testlink" << empty << none;
    QTest::newRow("unknown path") << "/nothing" << false << start << "/nothing" << empty << none;
    QTest::newRow("unknown path, home open") << "/nothing" << true << start << "/nothing" << empty << none;
    // Only the exact /appload redirects to the root; with the slash added it is an unmatched path
    // and stays as the location.
    QTest::newRow("trailing slash is literal") << "/appload/" << false << start << "/appload/" << empty << none;
}

void TestRouter::routes()
{
    QFETCH(QString, path);
    QFETCH(bool, homeOpened);
    QFETCH(int, page);
    QFETCH(QString, location);
    QFETCH(QStringList, request);
    QFETCH(QStringList, program);

    const RouteResult r = Router::resolve(path, homeOpened);
    QCOMPARE(int(r.page), page);
    QCOMPARE(r.location, location);
    // The request column changes meaning with the page: its first entry is the item id here, and
    // the form data must then be empty.
    if (r.page == RouteResult::Page::TestPage) {
        QCOMPARE(r.itemId, request.value(0));
        QCOMPARE(r.formData, FormData::empty());
    } else {
        QCOMPARE(r.formData, FormData(request.at(0), request.at(1), request.at(2)));
    }
    // Compared in both directions before the value is read, so a program that is missing or one
    // too many fails here and is not passed over by the condition below.
    QCOMPARE(r.programStart.has_value(), !program.isEmpty());
    if (r.programStart)
        QCOMPARE(*r.programStart, FormData(program.at(0), program.at(1), program.at(2)));
}

void TestRouter::pathOf_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("path");
    QTest::newRow("path") << "/appload/testlink1"
                          << "/appload/testlink1";
    QTest::newRow("query and fragment") << "/a?b=/c#d"
                                        << "/a";
    // A scheme with a single slash has no host, so the whole /appload/testlink7 is the path; in
    // the next row the host is dropped as well.
    QTest::newRow("link with scheme") << "lk:/appload/testlink7?x"
                                      << "/appload/testlink7";
    QTest::newRow("link with host") << "https://lk.invalid/appload/Prog1/Type2/Doc3"
                                    << "/appload/Prog1/Type2/Doc3";
    QTest::newRow("empty") << ""
                           << "/";
}

void TestRouter::pathOf()
{
    QFETCH(QString, location);
    QFETCH(QString, path);
    QCOMPARE(Router::pathOf(location), path);
}

void TestRouter::firstLocationShowsTheStartScreen()
{
    AppFixture f;
    f.app.build();
    QCOMPARE(f.nav()->pageCount(), 1);
    auto *home = qobject_cast<MyHomePage *>(f.nav()->rootPage());
    QVERIFY(home);
    QCOMPARE(f.app.startScreen(), home);
    QCOMPARE(home->formData(), FormData::empty());
    QCOMPARE(f.app.location(), QStringLiteral("/"));
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Личный кабинет"));
    QCOMPARE(f.window.size(), QSize(410, 720));
}

void TestRouter::deepLinkWithoutHomeScreenCarriesTheRequest()
{
    AppFixture f;
    // Attached before build(), so a program start emitted while the first location is handled
    // would be counted too.
    QSignalSpy programs(&f.app, &MyApp::deepLinkProgramStart);
    f.app.build(QStringLiteral("/appload/Prog7/Type2/Doc15"));
    QCOMPARE(f.app.location(), QStringLiteral("/appload/Prog7/Type2/Doc15/page"));
    QCOMPARE(f.nav()->pageCount(), 1);
    QCOMPARE(f.app.startScreen()->formData(), FormData(QStringLiteral("7"), QStringLiteral("2"), QStringLiteral("15")));
    QCOMPARE(programs.count(), 0);
}

void TestRouter::deepLinkWithHomeScreenStartsTheProgramAndKeepsThePages()
{
    AppFixture f;
    QSignalSpy programs(&f.app, &MyApp::deepLinkProgramStart);
    f.app.build();
    // Sign-in pushes the home screen and a section over the start screen.
    QWidget *home = new QWidget;
    QWidget *section = new QWidget;
    f.nav()->push(home);
    f.nav()->push(section);
    // Set only now, so that build() ran with the home screen closed and the go() below is the
    // first to see it open.
    f.homeOpened = true;

    f.app.go(QStringLiteral("/appload/Prog7/Type2/Doc15"));
    QCOMPARE(programs.count(), 1);
    QCOMPARE(programs.at(0).at(0).value<FormData>(),
             FormData(QStringLiteral("7"), QStringLiteral("2"), QStringLiteral("15")));
    QCOMPARE(f.app.location(), QStringLiteral("/"));
    // Start screen, home and section are all still there: starting a program leaves the stack
    // alone, unlike a deep link taken with the home screen closed, which drops the pushed pages.
    QCOMPARE(f.nav()->pageCount(), 3);
    QCOMPARE(f.nav()->topPage(), section);
    QCOMPARE(f.app.startScreen()->formData(), FormData::empty());

    // Reached from a carried request: the pages stay all the same.
    AppFixture g;
    // Here the location does change, from the Prog1 page variant to the root, whereas the first
    // fixture began and ended at the root; the pushed page must survive that change as well.
    QSignalSpy programs2(&g.app, &MyApp::deepLinkProgramStart);
    g.app.build(QStringLiteral("/appload/Prog1/Type1/Doc1"));
    QWidget *home2 = new QWidget;
    g.nav()->push(home2);
    g.homeOpened = true;
    g.app.go(QStringLiteral("/appload/Prog7/Type2/Doc15"));
    QCOMPARE(programs2.count(), 1);
    QCOMPARE(g.nav()->topPage(), home2);
    QCOMPARE(g.app.location(), QStringLiteral("/"));
}

void TestRouter::testLinkOpensTheTestPageOverTheStartScreen()
{
    AppFixture f;
    f.app.build(QStringLiteral("/appload/testlink42"));
    // The start screen stays as the root page with the test page above it, which is what the later
    // return to /appload relies on.
    QCOMPARE(f.nav()->pageCount(), 2);
    QVERIFY(qobject_cast<MyHomePage *>(f.nav()->rootPage()));
    auto *test = qobject_cast<DeepLinkSection *>(f.nav()->topPage());
    QVERIFY(test);
    QCOMPARE(test->itemId(), QStringLiteral("42"));
    QCOMPARE(test->text(), QStringLiteral("test link number 42"));

    // Back to the start screen.
    f.app.go(QStringLiteral("/appload"));
    QCOMPARE(f.nav()->pageCount(), 1);
    QCOMPARE(f.app.location(), QStringLiteral("/"));

    QCOMPARE(DeepLinkSection(QString()).text(), QStringLiteral("test link number "));
    QCOMPARE(DeepLinkSection(QStringLiteral("test")).text(), QStringLiteral("test link number test"));
}

void TestRouter::laterLocationsReuseTheOneStartScreen()
{
    AppFixture f;
    f.app.build();
    MyHomePage *home = f.app.startScreen();
    // Made after build(), so it counts only the changes caused by the go() calls below.
    QSignalSpy requestChanged(home, &MyHomePage::formDataChanged);
    QWidget *signIn = new QWidget; // a screen pushed before the home screen loaded
    f.nav()->push(signIn);

    f.app.go(QStringLiteral("/appload/Prog7/Type2/Doc15"));
    QCOMPARE(f.app.startScreen(), home);
    // homeOpened is still false, so the link is carried as a request and the pushed screen is
    // removed, leaving the start screen alone.
    QCOMPARE(f.nav()->pageCount(), 1);
    QCOMPARE(home->formData(), FormData(QStringLiteral("7"), QStringLiteral("2"), QStringLiteral("15")));
    QCOMPARE(requestChanged.count(), 1);

    f.app.go(QStringLiteral("/nothing"));
    QCOMPARE(f.app.startScreen(), home);
    // The unmatched path clears the 7/2/15 request left by the previous location, so an old link
    // is not carried on.
    QCOMPARE(home->formData(), FormData::empty());
    QCOMPARE(f.app.location(), QStringLiteral("/nothing"));
}

void TestRouter::sameLocationAgainKeepsThePages()
{
    AppFixture f;
    f.app.build();
    QWidget *screen = new QWidget;
    f.nav()->push(screen);
    // Created after build() so the first location is not counted; going to the root again must
    // then emit nothing.
    QSignalSpy moved(&f.app, &MyApp::locationChanged);
    f.app.go(QStringLiteral("/"));
    QCOMPARE(f.nav()->topPage(), screen);
    QCOMPARE(moved.count(), 0);

    f.app.go(QStringLiteral("/appload/testlink5"));
    DeepLinkSection *first = qobject_cast<DeepLinkSection *>(f.nav()->topPage());
    QVERIFY(first);
    f.app.go(QStringLiteral("/appload/testlink5"));
    QCOMPARE(f.nav()->topPage(), first);
    // The count would be 3 if the repeated link had pushed a second test page, or if the plain
    // screen pushed earlier had stayed under the first one.
    QCOMPARE(f.nav()->pageCount(), 2);
}

void TestRouter::splashStaysUntilTheStartScreenHasReadTheDevice()
{
    AppFixture f;
    // Asked for before build(), so the splash is already up when the start screen is made.
    f.window.keepSplash();
    QVERIFY(f.window.hasSplash());
    f.app.build();
    // The start screen reports it from the event loop, not while it is made.
    QVERIFY(f.window.hasSplash());
    // QTRY_VERIFY runs the event loop while it waits, which lets the start screen's report arrive;
    // a plain QVERIFY would check before any event was handled.
    QTRY_VERIFY(!f.window.hasSplash());
}

QTEST_MAIN(TestRouter)
#include "tst_router.moc"
