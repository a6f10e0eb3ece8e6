/*
 * Opens the Home page in a HomeFixture, with prepared server replies, and compares what the page
 * shows with what the server logged. A test fills the shared models (sections, notifications,
 * switches, theme) before it pushes the page, because the page takes its first state from them.
 * Icons load through the event loop, so checks that depend on them wait for the loaded state
 * first. Once the page is open, a test changes a plain model field and then emits that model's
 * changed signal by hand; the theme goes through changeTheme instead.
 */
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "authorization/home.h"
#include "models/http_factory/http_client_factory.h"
#include "section/form_section.h"
#include "home_fixture.h"
#include "models/theme_model.h"
#include "support/test_env.h"

class TestHomeScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void sectionsWithIcons_data();
    void sectionsWithIcons();
    void noSections();
    void bellCount_data();
    void bellCount();
    void deepLinkAfterIcons_data();
    void deepLinkAfterIcons();
    void iconsFetchedOncePerSession();
    void tapOnRowOpensSection();
    void leavingTheScreenLeavesTheSession();
    void drawerItems_data();
    void drawerItems();
    void guidOnlyInDeveloperMode();
    void exitReturnsToStartScreen();
    void coveredScreenCatchesUpWhenShown();
    void appBarIconsMadeOncePerTheme();
};

// Hands a new page to the navigator and returns a plain pointer for the test to look at. Loading
// may still be under way on return. The default empty FormData asks for no program start.
static Home *openHome(HomeFixture &f, FormData data = FormData::empty())
{
    auto *home = new Home(f.app.get(), std::move(data));
    f.nav->push(home);
    return home;
}

static QStringList texts(const QList<HomeSectionRow *> &rows)
{
    QStringList out;
    for (auto *r : rows)
        out << r->text();
    return out;
}

void TestHomeScreen::sectionsWithIcons_data()
{
    // The number is cast to ThemeType in the test, so the rows must follow the order of that enum.
    // Only 0 leaves the red picture red.
    QTest::addColumn<int>("theme");
    QTest::newRow("standart keeps the colours") << 0;
    QTest::newRow("light paints white") << 1;
    QTest::newRow("dark paints white") << 2;
}

void TestHomeScreen::sectionsWithIcons()
{
    QFETCH(int, theme);
    HomeFixture f;
    f.app->theme().changeTheme(ThemeType(theme));
    f.server.on("GET", "/web~red.png", FakeReply::bytes(pngOf(Qt::red), "image/png"));
    f.server.on("GET", "/web~junk", FakeReply::bytes("not a picture", "image/png"));
    f.server.on("GET", "/web~gone", FakeReply::json("", 404));
    auto &auth = f.app->authorization();
    // The third argument replaces the second as the row's text unless it is the word null: section
    // 2 shows Документы, while 1 and 3 fall back to their second argument. The icon name red.png
    // is fetched as /web~red.png.
    auth.sections = {section(u"1"_qs, u"Заявки"_qs, u"null"_qs, u"red.png"_qs),
                     section(u"2"_qs, u"docs"_qs, u"Документы"_qs, u"junk"_qs),
                     section(u"3"_qs, u"Отчёты"_qs, u"null"_qs, u"gone"_qs)};
    Home *home = openHome(f);
    // Attached after the push, which is early enough as long as loading ends from the event loop:
    // wait() below succeeds only on a signal emitted while it is waiting.
    QSignalSpy loaded(home, &Home::loaded);
    // Before the icons arrive every row waits with a progress circle.
    QCOMPARE(texts(home->rows()), (QStringList{u"Заявки"_qs, u"Документы"_qs, u"Отчёты"_qs}));
    QCOMPARE(home->rows().at(0)->iconState(), HomeSectionRow::IconState::Loading);
    QVERIFY(!home->emptyLabel()->isVisible());
    QVERIFY(loaded.wait());

    QCOMPARE(f.server.requests().size(), 3);
    QCOMPARE(f.server.requests().at(0).target(), QByteArray("/web~red.png"));
    QCOMPARE(f.server.requests().at(1).target(), QByteArray("/web~junk"));
    QCOMPARE(f.server.requests().at(2).target(), QByteArray("/web~gone"));
    const auto rows = home->rows();
    QCOMPARE(rows.at(0)->iconState(), HomeSectionRow::IconState::Picture);
    QCOMPARE(rows.at(1)->iconState(), HomeSectionRow::IconState::Broken);
    QCOMPARE(rows.at(2)->iconState(), HomeSectionRow::IconState::Broken);
    // The picture has opaque colour at (8, 8) and a transparent corner at (0, 0). Painting for a
    // theme replaces the colour but must leave the alpha of both points alone.
    const QColor painted = rows.at(0)->picture().pixelColor(8, 8);
    QCOMPARE(painted.rgba(), theme == 0 ? QColor(Qt::red).rgba() : QColor(Qt::white).rgba());
    // Transparency is kept.
    QCOMPARE(rows.at(0)->picture().pixelColor(0, 0).alpha(), 0);
    for (auto *r : rows)
        QCOMPARE(r->accessibleName(), r->text());
    QVERIFY(auth.homeOpened);
}

void TestHomeScreen::noSections()
{
    HomeFixture f;
    Home *home = openHome(f);
    QTRY_VERIFY(home->isLoaded());
    QVERIFY(home->emptyLabel()->isVisible());
    QCOMPARE(home->emptyLabel()->text(), u"Отсутсвуют секции"_qs);
    QVERIFY(home->rows().isEmpty());
}

void TestHomeScreen::bellCount_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("three") << 3;
    QTest::newRow("twelve") << 12;
}

void TestHomeScreen::bellCount()
{
    QFETCH(int, count);
    HomeFixture f;
    Home *home = openHome(f);
    QVERIFY(!home->badge()->isVisible());
    auto &form = f.app->form();
    for (int i = 0; i < count; ++i)
        form.notifications().notifications.append(NotificationItem{QString::number(i), {}, {}, {}, {}, false});
    // Appending alone tells nobody; this signal makes the badge read the list. The checks follow
    // without a wait, so the update must happen inside the emit. With count 0 the badge stays
    // hidden instead of showing 0.
    emit form.notifications().changed();
    QCOMPARE(home->badge()->isVisible(), count != 0);
    if (count)
        QCOMPARE(home->badge()->text(), QString::number(count));
    QCOMPARE(home->bell()->accessibleName().startsWith(u"Уведомления"_qs), true);
}

void TestHomeScreen::deepLinkAfterIcons_data()
{
    QTest::addColumn<QString>("doc");
    QTest::addColumn<bool>("runs");
    QTest::newRow("complete request") << u"15"_qs << true;
    QTest::newRow("empty document") << QString() << false;
}

void TestHomeScreen::deepLinkAfterIcons()
{
    QFETCH(QString, doc);
    QFETCH(bool, runs);
    HomeFixture f;
    f.server.on("GET", "/web~a", FakeReply::bytes(pngOf(Qt::blue), "image/png"));
    f.app->authorization().sections = {section(u"1"_qs, u"A"_qs, u"null"_qs, u"a"_qs)};
    // The values come back in the start request as ProgId 7 and params 15|2, so the third argument
    // is sent before the second.
    Home *home = openHome(f, FormData(u"7"_qs, u"2"_qs, doc));
    QTRY_VERIFY(home->isLoaded());
    // The program starts once the icons are in, before the screen says it is loaded.
    // The server records a request on its own thread while the client may still count it as under way, so
    // the two counts are not added: the start is in one of them, and in neither more than once.
    const qsizetype recorded = f.server.requestsTo("/mobile~programs/execABLProgram").size();
    const int underWay = httpRequestsUnderWay(u"/mobile~programs/execABLProgram"_qs);
    QVERIFY(recorded <= 1 && underWay <= 1);
    QCOMPARE(recorded > 0 || underWay > 0, runs);
    if (!runs)
        return;
    QTRY_COMPARE(f.server.requestsTo("/mobile~programs/execABLProgram").size(), 1);
    const QList<RecordedRequest> all = f.server.requests();
    qsizetype icon = -1, at = -1;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all.at(i).target() == "/web~a")
            icon = i;
        else if (all.at(i).path == "/mobile~programs/execABLProgram")
            at = i;
    }
    // Positions in the log give the order of arrival. The first half is needed too: a missing icon
    // request would leave icon at -1, and then a start at position 0 would pass.
    QVERIFY(icon >= 0 && at > icon);
    const RecordedRequest &start = all.at(at);
    QCOMPARE(start.header("ProgId"), QByteArray("7"));
    QCOMPARE(start.header("params"), (doc + u"|2"_qs).toUtf8());
    QCOMPARE(start.header("LicGUID"), kGuid.toUtf8());
    QCOMPARE(f.nav->topPage(), home);
}

void TestHomeScreen::iconsFetchedOncePerSession()
{
    HomeFixture f;
    f.server.on("GET", "/web~a", FakeReply::bytes(pngOf(Qt::blue), "image/png"));
    f.app->authorization().sections = {section(u"1"_qs, u"A"_qs, u"null"_qs, u"a"_qs)};
    Home *first = openHome(f);
    QTRY_VERIFY(first->isLoaded());
    // A second home screen of the same session shows the kept icons.
    auto *second = new Home(f.app.get());
    // This page is built but not pushed, so it has to load without being shown. The navigator does
    // not know it, which is why the test deletes it at the end.
    QTRY_VERIFY(second->isLoaded());
    QCOMPARE(f.server.requestsTo("/web~a").size(), 1);
    QCOMPARE(second->rows().at(0)->iconState(), HomeSectionRow::IconState::Picture);
    delete second;
}

void TestHomeScreen::tapOnRowOpensSection()
{
    HomeFixture f;
    f.app->authorization().sections = {section(u"11"_qs, u"A"_qs, u"null"_qs, u"a"_qs),
                                       section(u"22"_qs, u"B"_qs, u"null"_qs, u"b"_qs)};
    Home *home = openHome(f);
    QTRY_VERIFY(home->isLoaded());
    f.server.clearRequests();
    QTest::mouseClick(home->rows().at(1), Qt::LeftButton);
    // The second section's page shows and asks the server for that section.
    auto *page = qobject_cast<FormSection *>(f.nav->topPage());
    // The cast gives null if the click opened nothing or another kind of page. QVERIFY then leaves
    // the test before the pointer is used.
    QVERIFY(page);
    QCOMPARE(page->sectionIndex(), 1);
    QCOMPARE(page->sectionID(), u"22"_qs);
    QTRY_COMPARE(f.server.requestsTo("/mobile~tools/GetSectionTools").size(), 1);
    QCOMPARE(f.server.requestsTo("/mobile~tools/GetSectionTools").at(0).header("SectionID"), QByteArray("22"));
}

void TestHomeScreen::leavingTheScreenLeavesTheSession()
{
    HomeFixture f;
    f.server.on("GET", "/mobile~project/leave", FakeReply::json("{}"));
    f.app->authorization().sections = {section(u"1"_qs, u"A"_qs, u"null"_qs, u"a"_qs)};
    Home *home = openHome(f);
    QTRY_VERIFY(home->isLoaded());
    f.server.clearRequests();
    // Removing the page is what ends the session here. Treat home as gone after this line; the
    // checks below go through the fixture.
    f.nav->removePage(home);
    QTRY_COMPARE(f.server.requests().size(), 1);
    QCOMPARE(f.server.requests().at(0).path, QByteArray("/mobile~project/leave"));
    QCOMPARE(f.server.requests().at(0).header("LicGUID"), kGuid.toUtf8());
    QVERIFY(f.app->authorization().sections.isEmpty());
    QVERIFY(!f.app->authorization().homeOpened);
}

void TestHomeScreen::drawerItems_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("vorna");
    QTest::addColumn<QStringList>("items");
    // Developer mode adds PushToken and message after the exit button, and vorna mode takes out
    // the password entry. The two act independently, so the last row has 3 - 1 + 2 = 4 entries.
    QTest::newRow("user") << false << false << QStringList{u"Мои сертификаты"_qs, u"Сменить пароль"_qs, u"Выйти"_qs};
    QTest::newRow("developer") << true << false
                               << QStringList{u"Мои сертификаты"_qs, u"Сменить пароль"_qs, u"Выйти"_qs, u"PushToken"_qs,
                                              u"message"_qs};
    QTest::newRow("vorna") << false << true << QStringList{u"Мои сертификаты"_qs, u"Выйти"_qs};
    QTest::newRow("vorna developer") << true << true
                                     << QStringList{u"Мои сертификаты"_qs, u"Выйти"_qs, u"PushToken"_qs, u"message"_qs};
}

void TestHomeScreen::drawerItems()
{
    QFETCH(bool, admin);
    QFETCH(bool, vorna);
    QFETCH(QStringList, items);
    HomeFixture f;
    f.app->form().switches().adminMode = admin;
    f.app->authorization().vornaMode = vorna;
    Home *home = openHome(f);
    QCOMPARE(home->titleLabel()->text(), vorna ? u"Ворна"_qs : u"Личный кабинет"_qs);
    QTest::mouseClick(home->drawerButton(), Qt::LeftButton);
    Overlay *drawer = f.top();
    QVERIFY(drawer);
    QCOMPARE(drawer->kind(), Overlay::Kind::Drawer);
    QStringList shown;
    // findChildren follows the order of the child lists, so comparing shown with items checks the
    // order as well. The name prefix leaves out push buttons of the panel that are not drawer
    // entries.
    for (auto *b : drawer->panel()->findChildren<QPushButton *>()) {
        if (b->objectName().startsWith(u"drawer"_qs)) {
            shown << b->text();
            QCOMPARE(b->accessibleName().isEmpty() ? b->text() : b->accessibleName(), b->text());
        }
    }
    QCOMPARE(shown, items);
    QLabel *heading = drawer->panel()->findChild<QLabel *>(u"drawerThemeHeading"_qs);
    QCOMPARE(heading != nullptr, !vorna);
    // The theme control must be missing exactly when vorna is set: not found requires vorna to be
    // true, found requires it to be false.
    QVERIFY(drawer->panel()->findChild<QWidget *>(u"SegmentTheme"_qs) == nullptr ? vorna : !vorna);
    // A tap beside the drawer closes it.
    QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(400, 300));
    QTRY_VERIFY(f.nav->overlays().isEmpty());
}

void TestHomeScreen::guidOnlyInDeveloperMode()
{
    HomeFixture f;
    Home *home = openHome(f);
    Overlay *drawer = home->openDrawer();
    // Finds the line anew at each call, so the checks still hold if the drawer rebuilds its
    // contents in between; a stored pointer would then dangle.
    auto guidLine = [&] { return drawer->panel()->findChild<HomeGuidLine *>(u"drawerGuid"_qs); };
    QCOMPARE(guidLine()->text(), Home::kBlankGuidLine);
    // The double click flips showLicGuid even without developer mode, but the GUID is shown only
    // when both are on. So turning adminMode on later reveals it without another double click.
    QTest::mouseDClick(guidLine(), Qt::LeftButton);
    QTRY_VERIFY(home->showLicGuid());
    // Lets queued updates run once, so that a GUID appearing late would be caught too.
    QTest::qWait(0);
    // Without developer mode the GUID stays hidden.
    QCOMPARE(guidLine()->text(), Home::kBlankGuidLine);

    f.app->form().switches().adminMode = true;
    emit f.app->form().switches().changed();
    QTRY_COMPARE(guidLine()->text(), kGuid);
    QVERIFY(guidLine()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QTest::mouseDClick(guidLine(), Qt::LeftButton);
    QTRY_COMPARE(guidLine()->text(), Home::kBlankGuidLine);
    QVERIFY(!home->showLicGuid());
}

void TestHomeScreen::exitReturnsToStartScreen()
{
    HomeFixture f;
    f.server.on("GET", "/mobile~project/leave", FakeReply::json("{}"));
    Home *home = openHome(f);
    QTRY_VERIFY(home->isLoaded());
    f.server.clearRequests();
    Overlay *drawer = home->openDrawer();
    auto *exit = drawer->panel()->findChild<QPushButton *>(u"drawerExit"_qs);
    QTest::mouseClick(exit, Qt::LeftButton);
    QCOMPARE(f.nav->pageCount(), 1);
    QCOMPARE(f.nav->topPage(), f.root);
    // One leave request is expected although the button also takes the page away, which by itself
    // sends one, as leavingTheScreenLeavesTheSession checks.
    QTRY_COMPARE(f.server.requestsTo("/mobile~project/leave").size(), 1);
}

void TestHomeScreen::coveredScreenCatchesUpWhenShown()
{
    HomeFixture f;
    auto &auth = f.app->authorization();
    auth.sections = {section(u"1"_qs, u"A"_qs, u"null"_qs, u"a"_qs)};
    Home *home = openHome(f);
    QTRY_VERIFY(home->isLoaded());
    const QList<HomeSectionRow *> rowsBefore = home->rows();
    const QString sheetBefore = home->styleSheet();
    auto *cover = new QWidget;
    f.nav->push(cover);
    QVERIFY(!home->isVisible());

    // Changes of all three models while a page covers the screen.
    auto &form = f.app->form();
    form.notifications().notifications.append(NotificationItem{u"1"_qs, {}, {}, {}, {}, false});
    emit form.notifications().changed();
    auth.sections.append(section(u"2"_qs, u"B"_qs, u"null"_qs, u"b"_qs));
    emit auth.changed();
    f.app->theme().changeTheme(ThemeType::dark);
    QTest::qWait(0);
    // isVisibleTo(home) asks whether the badge would show if home were shown. Plain isVisible is
    // false for a child of a hidden page and would prove nothing here.
    QVERIFY(!home->badge()->isVisibleTo(home));
    // Compares length and pointers: section B has no row yet, and row A was not rebuilt.
    QCOMPARE(home->rows(), rowsBefore);
    QCOMPARE(home->styleSheet(), sheetBefore);

    // Back on top it shows the current state.
    f.nav->removePage(cover);
    QVERIFY(home->isVisible());
    QVERIFY(home->badge()->isVisible());
    QCOMPARE(home->badge()->text(), u"1"_qs);
    QCOMPARE(texts(home->rows()), (QStringList{u"A"_qs, u"B"_qs}));
    // The same object as before the cover: catching up adds the missing row and keeps the existing
    // one.
    QCOMPARE(home->rows().first(), rowsBefore.first());
    QVERIFY(home->styleSheet() != sheetBefore);

    // Shown, it follows every change at once again.
    form.notifications().notifications.clear();
    emit form.notifications().changed();
    QVERIFY(!home->badge()->isVisible());
}

// Returning to the screen, or to a theme shown before, shows the app bar's
// icons made the first time, not new copies drawn again from their pictures.
void TestHomeScreen::appBarIconsMadeOncePerTheme()
{
    HomeFixture f;
    Home *home = openHome(f);
    QTRY_VERIFY(home->isLoaded());
    // Pixmaps with equal cache keys share the same data, while a picture drawn again gets a new
    // key. The sizes must stay the same between calls, as another size can yield another pixmap.
    auto keys = [home] {
        return QList<qint64>{home->drawerButton()->icon().pixmap(24).cacheKey(),
                             home->bell()->icon().pixmap(26).cacheKey()};
    };
    const QList<qint64> standart = keys();
    for (int i = 0; i < 3; ++i) {
        auto *cover = new QWidget;
        f.nav->push(cover);
        f.nav->removePage(cover);
        QTRY_VERIFY(home->isVisible());
        QCOMPARE(keys(), standart);
    }
    f.app->theme().changeTheme(ThemeType::dark);
    QTRY_VERIFY(keys() != standart);
    const QList<qint64> dark = keys();
    // Both themes must return to their first keys, so the icons of each have to be kept side by
    // side, not just the latest set.
    f.app->theme().changeTheme(ThemeType::standart);
    QTRY_COMPARE(keys(), standart);
    f.app->theme().changeTheme(ThemeType::dark);
    QTRY_COMPARE(keys(), dark);
}

QTEST_MAIN(TestHomeScreen)
#include "tst_home_screen.moc"
