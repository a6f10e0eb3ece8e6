// The drawers by keyboard: a switch pressed keeps the keyboard (the drawer
// changes around it, the control stays) and the next press acts again; the
// developer mode answered keeps it on the button that asked; the deep-link
// test page takes the keyboard and Escape and Alt+Left lead back from it.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <functional>

#include "app/my_home_page.h"
#include "authorization/home.h"
#include "home_fixture.h"
#include "models/theme_model.h"
#include "platform/app_settings.h"
#include "section/deep_link_section.h"
#include "section/form_drawer.h"
#include "support/test_env.h"
#include "ui/alert_dialog.h"

class TestDrawerFocus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void switchKeepsTheKeyboard_data();
    void switchKeepsTheKeyboard();
    void developerAnswerKeepsTheKeyboard_data();
    void developerAnswerKeepsTheKeyboard();
    void entryGoneHandsTheKeyboardOn();
    void deepLinkPageTakesTheKeyboard_data();
    void deepLinkPageTakesTheKeyboard();
};

namespace {

// The data tables carry these as int, and the tests cast them back with Drawer(drawer).
enum class Drawer { Start, Home, Section, Modal, Param };

// A widget counts as holding itself, and null on either side gives false, so a lost focus widget
// fails the check instead of crashing it.
bool holds(const QWidget *scope, const QWidget *w) { return scope && w && (scope == w || scope->isAncestorOf(w)); }

// Opens the drawer of that kind on a page of its own; the page is on top.
Overlay *openDrawer(HomeFixture &f, Drawer kind)
{
    f.nav->resize(410, 720);
    // Keyboard focus exists only in an active window, so callers also wait for the activation
    // before they set focus.
    f.nav->activateWindow();
    switch (kind) {
    case Drawer::Start: {
        auto *page = new MyHomePage(f.app.get());
        f.nav->push(page);
        return page->openDrawer();
    }
    case Drawer::Home: {
        auto *page = new Home(f.app.get());
        f.nav->push(page);
        return page->openDrawer();
    }
    case Drawer::Section:
    case Drawer::Modal:
    case Drawer::Param: {
        // These three kinds need no real screen: a bare page is enough to carry the FormDrawer.
        auto *page = new QWidget;
        f.nav->push(page);
        const FormDrawer::Page p = kind == Drawer::Section ? FormDrawer::Page::Section
                                   : kind == Drawer::Modal ? FormDrawer::Page::Modal
                                                           : FormDrawer::Page::Param;
        return (new FormDrawer(f.app.get(), p, page))->open();
    }
    }
    // Each listed kind returns inside the switch; this is reached only by an int cast to a value
    // outside the enum.
    return nullptr;
}

// The drawer's button of that name (as a screen reader reads it).
QAbstractButton *buttonNamed(QWidget *drawer, const QString &name)
{
    // The first match wins, and null means that no button has the name, so callers also use this
    // to wait for an entry to appear.
    for (QAbstractButton *b : drawer->findChildren<QAbstractButton *>()) {
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(b);
        if (i && i->text(QAccessible::Name) == name)
            return b;
    }
    return nullptr;
}

// Runs what the change queued (the drawers update after the event that changed them).
void settle()
{
    // Handling one event may queue another, hence several rounds. Deferred deletions are sent by
    // hand because processEvents does not deliver them; without that a replaced control would
    // still exist and the QPointer checks would prove nothing.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

void TestDrawerFocus::switchKeepsTheKeyboard_data()
{
    QTest::addColumn<int>("drawer");
    QTest::addColumn<bool>("developer");
    QTest::addColumn<QString>("control");
    QTest::newRow("start, snow") << int(Drawer::Start) << false << QStringLiteral("snowSwitch");
    QTest::newRow("start, developer, snow") << int(Drawer::Start) << true << QStringLiteral("snowSwitch");
    QTest::newRow("start, mode") << int(Drawer::Start) << true << QStringLiteral("modeSwitch");
    QTest::newRow("section, label frames") << int(Drawer::Section) << true << QStringLiteral("drawerLabelFramesSwitch");
    QTest::newRow("modal, scale width") << int(Drawer::Modal) << true << QStringLiteral("drawerScaleWidthSwitch");
    QTest::newRow("parameters, label frames")
        << int(Drawer::Param) << true << QStringLiteral("drawerLabelFramesSwitch");
}

void TestDrawerFocus::switchKeepsTheKeyboard()
{
    QFETCH(int, drawer);
    QFETCH(bool, developer);
    QFETCH(QString, control);
    HomeFixture f;
    // A fixed date, set before the snow theme is loaded, keeps the result independent of the day
    // the test runs.
    f.app->theme().setClock([] { return QDate(2026, 12, 18); });
    f.app->theme().loadSnowTheme();
    // Set before the drawer opens, because the control is looked up once, right after opening.
    f.app->form().switches().setAdminMode(developer);
    Overlay *o = openDrawer(f, Drawer(drawer));
    QVERIFY(o);
    QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
    // The QPointer turns null if the drawer deletes the switch while updating, so the test can
    // report that instead of touching a dead widget.
    QPointer<QAbstractButton> sw = o->findChild<QAbstractButton *>(control);
    QVERIFY(sw);
    sw->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), sw.data());
    // Two presses show that the control still works after the first change: a switch that starts
    // unchecked must go to checked and back to unchecked.
    for (int press = 0; press < 2; ++press) {
        const bool before = sw->isChecked();
        // The key goes to whatever has the focus, not to the switch directly, so a press that
        // landed elsewhere would leave the state unchanged and fail below.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        settle();
        QVERIFY2(sw, "the switch pressed went");
        QCOMPARE(sw->isChecked(), !before);
        QVERIFY2(QApplication::focusWidget() == sw.data(),
                 qPrintable(QStringLiteral("press %1: focus on %2")
                                .arg(press)
                                .arg(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                                 : QStringLiteral("-"))));
        QVERIFY(holds(o, sw));
    }
    o->done();
}

void TestDrawerFocus::developerAnswerKeepsTheKeyboard_data()
{
    QTest::addColumn<int>("drawer");
    QTest::addColumn<QString>("entry");
    // The entry is the one whose appearance proves that the drawer took up developer mode; it
    // differs between the two drawers.
    QTest::newRow("start") << int(Drawer::Start) << QStringLiteral("DeepLink");
    QTest::newRow("home") << int(Drawer::Home) << QStringLiteral("PushToken");
}

// "Режим разработчика" asks the password; its answer adds the developer's
// entries while the keyboard stays on the button.
void TestDrawerFocus::developerAnswerKeepsTheKeyboard()
{
    QFETCH(int, drawer);
    QFETCH(QString, entry);
    HomeFixture f;
    Overlay *o = openDrawer(f, Drawer(drawer));
    QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
    // Held weakly because the answer changes the drawer's entries, and the button must be the same
    // object afterwards, not a new one with the same name.
    QPointer<QAbstractButton> admin = buttonNamed(o, QStringLiteral("Режим разработчика"));
    QVERIFY(admin);
    admin->setFocus(Qt::TabFocusReason);
    QTest::keyClick(admin, Qt::Key_Space);
    QTRY_VERIFY(qobject_cast<AlertDialog *>(f.nav->topOverlay()));
    auto *dialog = qobject_cast<AlertDialog *>(f.nav->topOverlay());
    // The password is typed into the focus widget, so the dialog must have given its field the
    // focus first.
    QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    QTest::keyClicks(QApplication::focusWidget(), AppSettings::developerPassword());
    dialog->button(QStringLiteral("Ок"))->click();
    // The drawer must be on top again before focus is judged, since the dialog holds the keyboard
    // until it closes.
    QTRY_COMPARE(f.nav->topOverlay(), o);
    QTRY_VERIFY(f.app->form().switches().adminMode);
    QTRY_VERIFY(buttonNamed(o, entry));
    // Lets pending deletions happen, so that the check of the button below is made against the
    // final state of the drawer.
    settle();
    QVERIFY2(admin, "the button that asked went");
    QCOMPARE(QApplication::focusWidget(), admin.data());
    // Pressed again: the dialog asks again.
    QTest::keyClick(admin, Qt::Key_Space);
    QTRY_VERIFY(qobject_cast<AlertDialog *>(f.nav->topOverlay()));
    // Closes the second prompt without an answer; the drawer is closed only after it has come back
    // to the top.
    f.nav->topOverlay()->done();
    QTRY_COMPARE(f.nav->topOverlay(), o);
    o->done();
}

// A control whose entry goes hands the keyboard to the nearest entry left.
void TestDrawerFocus::entryGoneHandsTheKeyboardOn()
{
    HomeFixture f;
    // Developer mode is on first so that the label frames switch exists and can take the focus.
    f.app->form().switches().setAdminMode(true);
    Overlay *o = openDrawer(f, Drawer::Section);
    QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
    QPointer<QWidget> frames = o->findChild<QWidget *>(QStringLiteral("drawerLabelFramesSwitch"));
    QVERIFY(frames);
    frames->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), frames.data());
    // The mode is changed in the model while the drawer is open, which removes the very entry that
    // has the keyboard.
    f.app->form().switches().setAdminMode(false);
    settle();
    // A null pointer means that the switch was deleted, not merely hidden, so the focus really had
    // to move.
    QVERIFY(!frames);
    // With the developer entries gone, the exit entry is the neighbour that must receive the
    // keyboard.
    QCOMPARE(QApplication::focusWidget(), o->findChild<QWidget *>(QStringLiteral("drawerExit")));
    o->done();
}

void TestDrawerFocus::deepLinkPageTakesTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Alt+Left") << int(Qt::Key_Left) << int(Qt::AltModifier);
}

void TestDrawerFocus::deepLinkPageTakesTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    HomeFixture f;
    f.app->form().switches().setAdminMode(true);
    Overlay *o = openDrawer(f, Drawer::Start);
    // An overlay does not count as a page, so with the drawer open this is still the start page.
    QWidget *start = f.nav->topPage();
    QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
    auto *link = buttonNamed(o, QStringLiteral("DeepLink"));
    QVERIFY(link);
    link->setFocus(Qt::TabFocusReason);
    QTest::keyClick(link, Qt::Key_Space);
    QTRY_VERIFY(qobject_cast<DeepLinkSection *>(f.nav->topPage()));
    QWidget *page = f.nav->topPage();
    // The drawer has to be gone as well; until then the focus could still belong to it rather than
    // to the new page.
    QTRY_VERIFY(!f.nav->topOverlay());
    QTRY_VERIFY2(holds(page, QApplication::focusWidget()),
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString()));
    QAccessibleInterface *named = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
    // The control that takes the keyboard must have a name for a screen reader to announce.
    QVERIFY(named && !named->text(QAccessible::Name).isEmpty());
    // Sent to the focused control, not to the page, so the way back must also work from inside
    // that control.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Compared by pointer: the same start page has to return, not a fresh one.
    QTRY_COMPARE(f.nav->topPage(), start);
    QTRY_VERIFY(holds(start, QApplication::focusWidget()));
}

QTEST_MAIN(TestDrawerFocus)
#include "tst_drawer_focus.moc"
