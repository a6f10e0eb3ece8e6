/*
 * Exercises a navigator that keeps a stack of pages with a stack of overlays above it, checking
 * results, dismissal, keyboard focus and the accessibility tree. Most tests build a fresh fixture,
 * push pages, open overlays, then act through direct calls or simulated keys and clicks. Both
 * pushing and opening hand back a pending result, which is the thread through the tests: it must
 * resolve once, whether the page or overlay is answered, dismissed, removed or deleted. Plain
 * compares demand an effect before the call returns, while the QTRY forms let the event loop run
 * first, so swapping one for the other changes what is promised. Focus tests need an active
 * window; the others send events straight to a widget.
 */
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <QCoroTask>

#include "ui/keyboard_focus.h"
#include "ui/navigator.h"
#include "support/test_env.h"

// A navigator in a shown window of the client's size.
struct NavFixture {
    // Must stay declared before nav: members are built in declaration order, and the navigator
    // takes this window as its parent. The window also deletes the navigator when the fixture
    // goes.
    QWidget window;
    Navigator *nav;
    NavFixture() : nav(new Navigator(&window))
    {
        window.resize(410, 720);
        auto *l = new QVBoxLayout(&window);
        // Without margins the navigator fills the whole window, so page and overlay geometry can
        // be checked against its rect.
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(nav);
        window.show();
        // Lets the show and layout events run, so that sizes are settled before a test reads them.
        QCoreApplication::processEvents();
    }
    // Makes a parentless page whose text and object name are the same. It is meant to be pushed at
    // once, since nothing owns it until the navigator takes it.
    QWidget *page(const QString &name)
    {
        auto *w = new QLabel(name);
        w->setObjectName(name);
        return w;
    }
    // Makes an overlay with one label in its panel. The panel gets a layout here, which a test may
    // later reach through panel()->layout() to add more widgets. The overlay has no owner until it
    // is opened.
    Overlay *overlay(Overlay::Kind kind, bool dismissible = true)
    {
        auto *o = new Overlay(kind);
        o->setDismissible(dismissible);
        auto *l = new QVBoxLayout(o->panel());
        l->addWidget(new QLabel(QStringLiteral("содержимое")));
        return o;
    }
};

// Awaits a result the way screens do and records what it got.
static QCoro::Task<void> awaitInto(PendingResult r, QVariant *out, int *resumed)
{
    *out = co_await r;
    // The counter goes up only after the value is stored, so a test that sees the counter change
    // can read the value. Both pointers must stay valid until then, because the callers drop the
    // task and the coroutine runs on without it.
    ++*resumed;
}

// Qt Test runs the private slots in the order declared here, initTestCase() first, and feeds each
// test the rows of the slot with the same name plus "_data". Each test makes its own navigator, so
// none depends on the one before it.
class TestNavigator : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }

    void pagesStackAndShowTheTop();
    void popGivesThePageResultOnce();
    void popNeverRemovesTheLastPage();
    void pageDeletedFromOutsideLeavesTheStack();
    void setRootReplacesTheStack();

    void overlaysStackAboveThePages();
    void doneClosesTheRightOverlay();
    void dismissal_data();
    void dismissal();
    void tapOnThePanelKeepsTheOverlay();
    void escapeReachesTheOverlayBelowAfterTheTopCloses();
    void escapeFromThePageBelowClosesTheTopOverlay();
    void resultResolvesExactlyOnce();
    void awaitedResultResumesFromTheEventLoop();
    void removingThePageClosesItsOverlaysOnly();
    void overlayOutlivingItsOwnerPageGetsAnEmptyResult();
    void busyOverlayLetsInputThrough();
    void deletedOverlayResolves();
    void navigatorDestroyedWithPagesAndOverlays();

    void tabCyclesInsideTheTopOverlay_data();
    void tabCyclesInsideTheTopOverlay();
    void focusOnOpenAndBackOnClose_data();
    void focusOnOpenAndBackOnClose();
    void focusMovedIntoTheCoveredPageReturns();
    void tabFollowsTheVisualOrder();
    void enterPressesTheFocusedOrTheDefaultButton();
    void escapeRunsTheOverlaysOwnBack();
    void pageChangeMovesFocusAndPopRestoresIt();
    void accessibilityTreeShowsOnlyTheTopScreen();
};

namespace {

// The text doubles as the object name, by which focus is checked. Each button is 80 by 30 at a
// fixed place with no layout, so a test decides exactly which ones share a row.
QPushButton *buttonAt(QWidget *parent, const QString &text, int x, int y)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(text);
    b->setGeometry(x, y, 80, 30);
    return b;
}

// Names separated by spaces.
QStringList words(const char *text) { return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts); }

// Tab from the focused widget n times, naming each stop.
QStringList tabs(int n, Qt::Key key = Qt::Key_Tab)
{
    // Each key goes to whatever has the focus at that moment, so something must be focused before
    // the first one. The list holds the stops reached, not the one started from: from a in a ring
    // of a, b, c, two Tabs give b and c.
    QStringList out;
    for (int i = 0; i < n; ++i) {
        QTest::keyClick(QApplication::focusWidget(), key);
        // With nothing focused the stop is recorded as an empty name instead of reading through a
        // null pointer.
        out << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    return out;
}

// Puts the buttons in the panel from top to bottom in list order, so the first name is also the
// first in visual order. The layout is a QVBoxLayout, and focusOnOpenAndBackOnClose() casts it
// back to that type to insert a field.
Overlay *overlayWith(Overlay::Kind kind, const QStringList &buttons)
{
    auto *o = new Overlay(kind);
    auto *l = new QVBoxLayout(o->panel());
    for (const QString &text : buttons) {
        auto *b = new QPushButton(text);
        b->setObjectName(text);
        l->addWidget(b);
    }
    return o;
}

} // namespace

void TestNavigator::tabCyclesInsideTheTopOverlay_data()
{
    // The kind travels as an int and is cast back in the test, so the enum needs no metatype
    // declaration.
    QTest::addColumn<int>("kind");
    QTest::newRow("dialog") << int(Overlay::Kind::Dialog);
    QTest::newRow("sheet") << int(Overlay::Kind::BottomSheet);
    QTest::newRow("drawer") << int(Overlay::Kind::Drawer);
}

// The page beneath and the overlay below take no Tab, and no Space acts there.
void TestNavigator::tabCyclesInsideTheTopOverlay()
{
    QFETCH(int, kind);
    NavFixture f;
    f.window.activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus checks cannot start before this.
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    auto *page = new QWidget;
    QPushButton *under = buttonAt(page, QStringLiteral("under"), 10, 10);
    QSignalSpy pressed(under, &QPushButton::clicked);
    f.nav->push(page);
    // A second overlay lies between the page and the tested one, so a Tab that escapes downwards
    // would show up as "lower" or "under" in the list of stops.
    f.nav->open(overlayWith(Overlay::Kind::Dialog, {QStringLiteral("lower")}));
    f.nav->open(overlayWith(Overlay::Kind(kind), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("a"));
    // Starts on a, so four Tabs go b, c, wrap to a, then b. The three Backtabs that follow start
    // from that b and go a, wrap to c, then b.
    QCOMPARE(tabs(4), words("b c a b"));
    QCOMPARE(tabs(3, Qt::Key_Backtab), words("a c b"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(pressed.count(), 0);
}

void TestNavigator::focusOnOpenAndBackOnClose_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("defaultButton");
    QTest::addColumn<bool>("field");
    QTest::addColumn<QString>("first");
    // An empty default name means that no default button is set, and the focus goes to the first
    // control. In the second row the default is the second button, so landing on it cannot be
    // mistaken for the first-control rule. In the third an empty field wins over the default.
    QTest::newRow("first control") << words("Да Нет") << QString() << false << QStringLiteral("Да");
    QTest::newRow("default button") << words("Отмена ОК") << QStringLiteral("ОК") << false << QStringLiteral("ОК");
    QTest::newRow("empty field before the default")
        << words("Отмена ОК") << QStringLiteral("ОК") << true << QStringLiteral("field");
}

void TestNavigator::focusOnOpenAndBackOnClose()
{
    QFETCH(QStringList, buttons);
    QFETCH(QString, defaultButton);
    QFETCH(bool, field);
    QFETCH(QString, first);
    NavFixture f;
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    auto *page = new QWidget;
    buttonAt(page, QStringLiteral("one"), 10, 10);
    // The opener is the second button of the page, so focus that merely fell back to the page's
    // first control would fail the last check.
    QPushButton *opener = buttonAt(page, QStringLiteral("two"), 10, 60);
    f.nav->push(page);
    opener->setFocus();
    Overlay *o = overlayWith(Overlay::Kind::Dialog, buttons);
    if (field) {
        auto *edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("field"));
        // The cast holds because overlayWith() gave the panel a QVBoxLayout. Position 0 puts the
        // field above the buttons.
        static_cast<QVBoxLayout *>(o->panel()->layout())->insertWidget(0, edit);
    }
    if (!defaultButton.isEmpty())
        keyboard_focus::setDefaultButton(o->findChild<QPushButton *>(defaultButton));
    PendingResult r = f.nav->open(o);
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), first);
    o->done();
    QVERIFY(r.isDone());
    // Compared without waiting: by the time done() returns, the result is in and the focus is
    // already back on the opener.
    QCOMPARE(QApplication::focusWidget(), opener);
}

void TestNavigator::focusMovedIntoTheCoveredPageReturns()
{
    NavFixture f;
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    auto *page = new QWidget;
    auto *field = new QLineEdit(page);
    f.nav->push(page);
    Overlay *o = overlayWith(Overlay::Kind::BottomSheet, {QStringLiteral("a"), QStringLiteral("b")});
    f.nav->open(o);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("b"));
    // A page rebuilding itself beneath the sheet does not take the keyboard.
    field->setFocus();
    // Not a QTRY compare: the focus must be back in the sheet when setFocus() returns, so that no
    // key can land in the covered page in between. It returns to b, the last stop, and not to the
    // sheet's first control.
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("b"));
}

// Top to bottom, and left to right within a row whatever the order of making.
void TestNavigator::tabFollowsTheVisualOrder()
{
    NavFixture f;
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    auto *page = new QWidget;
    buttonAt(page, QStringLiteral("bottom"), 10, 300);
    // Its top is 4 pixels below that of "left", while both are 30 high, so they overlap vertically
    // and count as one row. Sorting by y alone would give the same pair here, but sorting by order
    // of making would put "right" first.
    buttonAt(page, QStringLiteral("right"), 200, 104); // a little lower, same row
    buttonAt(page, QStringLiteral("left"), 10, 100);
    buttonAt(page, QStringLiteral("top"), 150, 20);
    // This button and the disabled one lie between the row at 100 and the button at 300. If either
    // took Tab, it would appear between "right" and "bottom" below.
    auto *hidden = buttonAt(page, QStringLiteral("hidden"), 10, 200);
    hidden->hide();
    auto *disabled = buttonAt(page, QStringLiteral("disabled"), 10, 250);
    disabled->setEnabled(false);
    f.nav->push(page);
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("top"));
    // The focus starts on "top", so the fourth Tab shows the wrap from the last stop to the first.
    QCOMPARE(tabs(4), words("left right bottom top"));
}

// Enter in a field presses the page's default button, while Enter on a focused button presses that
// button alone. The two spies are read together to show that one key never presses both.
void TestNavigator::enterPressesTheFocusedOrTheDefaultButton()
{
    NavFixture f;
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    auto *page = new QWidget;
    auto *field = new QLineEdit(page);
    field->setGeometry(10, 10, 200, 30);
    QPushButton *other = buttonAt(page, QStringLiteral("other"), 10, 60);
    QPushButton *send = buttonAt(page, QStringLiteral("send"), 10, 100);
    keyboard_focus::setDefaultButton(send);
    QSignalSpy sent(send, &QPushButton::clicked);
    QSignalSpy otherPressed(other, &QPushButton::clicked);
    f.nav->push(page);
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(sent.count(), 1);
    other->setFocus();
    // The keypad's Enter is a different key code from Return, so both are covered. The send count
    // stays at 1, since the focused button takes precedence over the default.
    QTest::keyClick(other, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(otherPressed.count(), 1);
    QCOMPARE(sent.count(), 1);
    // A hidden default button is not pressed.
    send->hide();
    // The key is sent straight to the field, whichever widget holds the focus, so the default
    // button is once more the one in question.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(sent.count(), 1);
}

void TestNavigator::escapeRunsTheOverlaysOwnBack()
{
    NavFixture f;
    f.nav->push(f.page(QStringLiteral("root")));
    // Not dismissible by a tap outside, yet its back arrow answers Escape.
    Overlay *o = f.overlay(Overlay::Kind::BottomSheet, false);
    // Counts the runs of the action. The action itself calls done(), so the result can only come
    // from it: the overlay is not dismissible, and the click outside the panel has just left it
    // open.
    int backs = 0;
    o->setEscapeAction([o, &backs] {
        ++backs;
        o->done(QStringLiteral("back"));
    });
    PendingResult r = f.nav->open(o);
    // The sheet's panel lies at the bottom, so a point 5 pixels from the top left corner is
    // outside it.
    QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!r.isDone());
    QTest::keyClick(o, Qt::Key_Escape);
    QCOMPARE(backs, 1);
    QVERIFY(r.isDone());
}

// Each page keeps its own focus: pushing moves the keys to the new page's first control, and
// popping gives them back to the control last used. That is b, not the page's first button a,
// which tells a restored focus from a fresh one.
void TestNavigator::pageChangeMovesFocusAndPopRestoresIt()
{
    NavFixture f;
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    auto *first = new QWidget;
    buttonAt(first, QStringLiteral("a"), 10, 10);
    QPushButton *b = buttonAt(first, QStringLiteral("b"), 10, 60);
    f.nav->push(first);
    b->setFocus();
    auto *second = new QWidget;
    buttonAt(second, QStringLiteral("c"), 10, 10);
    f.nav->push(second);
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("c"));
    f.nav->pop();
    QTRY_COMPARE(QApplication::focusWidget(), b);
    // A page with nothing to focus leaves the keys with the navigator.
    f.nav->push(new QLabel(QStringLiteral("text")));
    QTRY_COMPARE(QApplication::focusWidget(), f.nav);
}

// The navigator is asked for its accessible children directly, without a screen reader. Whatever
// is stacked, it must show exactly one child, the screen on top, so that a reader cannot wander
// into what is covered.
void TestNavigator::accessibilityTreeShowsOnlyTheTopScreen()
{
    NavFixture f;
    auto *page = new QWidget;
    buttonAt(page, QStringLiteral("under"), 10, 10);
    f.nav->push(page);
    QAccessibleInterface *nav = QAccessible::queryAccessibleInterface(f.nav);
    QVERIFY(nav);
    QCOMPARE(nav->childCount(), 1);
    QCOMPARE(nav->child(0)->object(), page);
    auto *sheet = new Overlay(Overlay::Kind::BottomSheet);
    sheet->setAccessibleName(QStringLiteral("Лист"));
    f.nav->open(sheet);
    QCOMPARE(nav->childCount(), 1);
    QAccessibleInterface *top = nav->child(0);
    QCOMPARE(top->object(), sheet);
    QCOMPARE(top->role(), QAccessible::Dialog);
    QVERIFY(top->state().modal);
    // An index of -1 means that the covered page is not a child at all, in step with the child
    // count of 1.
    QCOMPARE(nav->indexOfChild(QAccessible::queryAccessibleInterface(page)), -1);
    sheet->done();
    // Checked with no event loop in between: a closed sheet must leave the tree at once, and the
    // page must come back in its place.
    QCOMPARE(nav->childCount(), 1);
    QCOMPARE(nav->child(0)->object(), page);
}

void TestNavigator::pagesStackAndShowTheTop()
{
    NavFixture f;
    QSignalSpy changed(f.nav, &Navigator::pagesChanged);
    QWidget *a = f.page(QStringLiteral("a"));
    QWidget *b = f.page(QStringLiteral("b"));
    f.nav->push(a);
    f.nav->push(b);
    QCOMPARE(f.nav->pageCount(), 2);
    QCOMPARE(f.nav->rootPage(), a);
    QCOMPARE(f.nav->topPage(), b);
    QCOMPARE(f.nav->pages(), (QList<QWidget *>{a, b}));
    QVERIFY(b->isVisible());
    QVERIFY(!a->isVisible());
    QCOMPARE(b->geometry(), f.nav->rect());
    // One signal for each push; the spy was set up before the first.
    QCOMPARE(changed.count(), 2);

    f.nav->pop();
    QCOMPARE(f.nav->topPage(), a);
    QVERIFY(a->isVisible());
}

// A page's result comes from the value given to pop(). The first value stands: a later resolve()
// returns false and leaves it unchanged.
void TestNavigator::popGivesThePageResultOnce()
{
    NavFixture f;
    f.nav->push(f.page(QStringLiteral("root")));
    // A QPointer, because pop() leads to the page's deletion and the test has to notice that
    // without touching a dead widget.
    QPointer<QWidget> page = f.page(QStringLiteral("second"));
    PendingResult r = f.nav->push(page);
    QVERIFY(!r.isDone());
    QVERIFY(f.nav->pop(QStringLiteral("готово")));
    QVERIFY(r.isDone());
    QCOMPARE(r.value(), QVariant(QStringLiteral("готово")));
    QVERIFY(!r.resolve(QStringLiteral("снова")));
    QCOMPARE(r.value(), QVariant(QStringLiteral("готово")));
    QTRY_VERIFY(page.isNull()); // deleted later, not inside pop()
}

// pop() returns false both on an empty stack and when one page is left, and the root's result
// stays pending in the second case.
void TestNavigator::popNeverRemovesTheLastPage()
{
    NavFixture f;
    QVERIFY(!f.nav->pop());
    QWidget *root = f.page(QStringLiteral("root"));
    PendingResult r = f.nav->push(root);
    QVERIFY(!f.nav->pop());
    QCOMPARE(f.nav->topPage(), root);
    QVERIFY(!r.isDone());
}

void TestNavigator::pageDeletedFromOutsideLeavesTheStack()
{
    NavFixture f;
    QWidget *root = f.page(QStringLiteral("root"));
    f.nav->push(root);
    QWidget *middle = f.page(QStringLiteral("middle"));
    PendingResult rm = f.nav->push(middle);
    QWidget *top = f.page(QStringLiteral("top"));
    f.nav->push(top);
    // The owner is named explicitly, because the page on top is "top" and not "middle". This
    // overlay must go with its owner even though that page is covered.
    PendingResult ov = f.nav->open(f.overlay(Overlay::Kind::Dialog), middle);

    // Deletes a page from the middle of the stack behind the navigator's back. Its result and that
    // of its overlay must resolve at once, the page's as an empty value, or whoever awaits them
    // would wait for good.
    delete middle;
    QCOMPARE(f.nav->pageCount(), 2);
    QCOMPARE(f.nav->pages(), (QList<QWidget *>{root, top}));
    QVERIFY(rm.isDone());
    QCOMPARE(rm.value(), QVariant());
    QVERIFY(ov.isDone());

    delete top;
    QCOMPARE(f.nav->topPage(), root);
    QVERIFY(root->isVisible());
}

// Replacing the stack counts as an end for everything on it: both pages' results and the open
// sheet's are resolved by the time setRoot() returns.
void TestNavigator::setRootReplacesTheStack()
{
    NavFixture f;
    PendingResult r1 = f.nav->push(f.page(QStringLiteral("a")));
    PendingResult r2 = f.nav->push(f.page(QStringLiteral("b")));
    PendingResult ov = f.nav->open(f.overlay(Overlay::Kind::BottomSheet));
    QWidget *c = f.page(QStringLiteral("c"));
    f.nav->setRoot(c);
    QCOMPARE(f.nav->pages(), (QList<QWidget *>{c}));
    QVERIFY(r1.isDone());
    QVERIFY(r2.isDone());
    QVERIFY(ov.isDone());
    QVERIFY(f.nav->overlays().isEmpty());
}

void TestNavigator::overlaysStackAboveThePages()
{
    NavFixture f;
    f.nav->push(f.page(QStringLiteral("root")));
    Overlay *dialog = f.overlay(Overlay::Kind::Dialog);
    Overlay *sheet = f.overlay(Overlay::Kind::BottomSheet);
    f.nav->open(dialog);
    f.nav->open(sheet);
    QCOMPARE(f.nav->overlays(), (QList<Overlay *>{dialog, sheet}));
    QCOMPARE(f.nav->topOverlay(), sheet);
    QCOMPARE(sheet->geometry(), f.nav->rect());
    // A sheet sits at the bottom edge, full width; a dialog in the middle.
    QCOMPARE(sheet->panel()->geometry().bottom(), sheet->rect().bottom());
    QCOMPARE(sheet->panel()->width(), sheet->width());
    QVERIFY(dialog->panel()->geometry().center().y() - dialog->rect().center().y() <= 1);

    // Pushing a page keeps overlays above it.
    QWidget *next = f.page(QStringLiteral("next"));
    f.nav->push(next);
    // Qt keeps sibling widgets in the children list in stacking order, the topmost last, so a
    // smaller index means drawn beneath.
    const QObjectList order = f.nav->children();
    QVERIFY(order.indexOf(next) < order.indexOf(sheet));
}

void TestNavigator::doneClosesTheRightOverlay()
{
    NavFixture f;
    f.nav->push(f.page(QStringLiteral("root")));
    Overlay *lower = f.overlay(Overlay::Kind::Dialog);
    Overlay *upper = f.overlay(Overlay::Kind::Dialog);
    PendingResult rl = f.nav->open(lower);
    PendingResult ru = f.nav->open(upper);
    // Set up after both overlays are opened, so it counts only the closing below.
    QSignalSpy changed(f.nav, &Navigator::overlaysChanged);

    // Answers the overlay that is not on top. The value must reach that one's result, and the
    // upper overlay must stay open and pending.
    lower->done(7);
    QVERIFY(rl.isDone());
    QCOMPARE(rl.value(), QVariant(7));
    QVERIFY(!ru.isDone());
    QCOMPARE(f.nav->overlays(), (QList<Overlay *>{upper}));
    QCOMPARE(f.nav->topOverlay(), upper);
    QCOMPARE(changed.count(), 1);

    f.nav->closeAll();
    QVERIFY(ru.isDone());
    // Closing without an answer resolves the result with an invalid QVariant, which is how a
    // caller tells it from a real reply.
    QCOMPARE(ru.value(), QVariant());
    QVERIFY(f.nav->overlays().isEmpty());
}

void TestNavigator::dismissal_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("dismissible");
    QTest::addColumn<bool>("escape"); // else a tap outside the panel
    QTest::addColumn<bool>("closes");

    const struct {
        const char *name;
        Overlay::Kind kind;
    } kinds[] = {{"dialog", Overlay::Kind::Dialog},
                 {"sheet", Overlay::Kind::BottomSheet},
                 {"drawer", Overlay::Kind::Drawer}};
    for (const auto &k : kinds) {
        for (bool dismissible : {true, false}) {
            for (bool escape : {true, false}) {
                // Builds 3 kinds by 2 settings by 2 ways out, 12 rows, with names such as "sheet
                // fixed tap". The last column repeats dismissible, as Escape and a tap outside
                // follow the same rule for each kind.
                QTest::addRow("%s %s %s", k.name, dismissible ? "dismissible" : "fixed", escape ? "escape" : "tap")
                    << int(k.kind) << dismissible << escape << dismissible;
            }
        }
    }
}

void TestNavigator::dismissal()
{
    QFETCH(int, kind);
    QFETCH(bool, dismissible);
    QFETCH(bool, escape);
    QFETCH(bool, closes);

    NavFixture f;
    f.nav->push(f.page(QStringLiteral("root")));
    Overlay *o = f.overlay(Overlay::Kind(kind), dismissible);
    // A panel of limited height leaves free room in the overlay for the tap outside.
    o->panel()->setFixedHeight(200);
    PendingResult r = f.nav->open(o);
    QSignalSpy finished(o, &Overlay::finished);
    // The panel's geometry is read below, so the layout has to run first.
    QCoreApplication::processEvents();

    if (escape) {
        QTest::keyClick(o, Qt::Key_Escape);
    } else {
        // A point outside the panel: the far corner opposite to it.
        QPoint outside = o->panel()->geometry().left() > 0 || o->panel()->geometry().top() > 0
                             ? QPoint(2, 2)
                             : QPoint(o->width() - 2, 2);
        QVERIFY(!o->panel()->geometry().contains(outside));
        QTest::mouseClick(o, Qt::LeftButton, {}, outside);
    }
    QCOMPARE(r.isDone(), closes);
    QCOMPARE(finished.count(), closes ? 1 : 0);
    if (closes) {
        QCOMPARE(r.value(), QVariant());
        QVERIFY(f.nav->overlays().isEmpty());
    } else {
        QCOMPARE(f.nav->topOverlay(), o);
        // Being fixed only stops the user's ways out; the code that opened the overlay can still
        // answer it with a value.
        o->done(QStringLiteral("ответ"));
        QCOMPARE(r.value(), QVariant(QStringLiteral("ответ")));
    }
}

void TestNavigator::tapOnThePanelKeepsTheOverlay()
{
    NavFixture f;
    f.nav->push(f.page(QStringLiteral("root")));
    Overlay *o = f.overlay(Overlay::Kind::Dialog);
    PendingResult r = f.nav->open(o);
    QCoreApplication::processEvents();
    // The click is sent to the overlay itself at a point over the panel, so the overlay has to
    // compare the position with the panel's geometry and not rely on the panel swallowing the
    // click.
    QTest::mouseClick(o, Qt::LeftButton, {}, o->panel()->geometry().center());
    QVERIFY(!r.isDone());
}

void TestNavigator::escapeReachesTheOverlayBelowAfterTheTopCloses()
{
    NavFixture f;
    f.nav->push(f.page(QStringLiteral("root")));
    Overlay *lower = f.overlay(Overlay::Kind::Dialog);
    Overlay *upper = f.overlay(Overlay::Kind::Dialog);
    PendingResult rl = f.nav->open(lower);
    PendingResult ru = f.nav->open(upper);
    QTest::keyClick(upper, Qt::Key_Escape);
    QVERIFY(ru.isDone());
    QVERIFY(!rl.isDone());
    // Escape in a field of the remaining dialog closes that dialog.
    auto *edit = new QLineEdit(lower->panel());
    lower->panel()->layout()->addWidget(edit);
    // A widget added to a parent already on screen stays hidden until it is shown.
    edit->show();
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(rl.isDone());
}

// A key that still arrives in the covered page belongs to the top overlay. The first Escape closes
// the sheet; the second meets the fixed dialog, which neither closes nor lets the key act on
// anything else.
void TestNavigator::escapeFromThePageBelowClosesTheTopOverlay()
{
    NavFixture f;
    auto *page = new QWidget;
    auto *field = new QLineEdit(page);
    f.nav->push(page);
    Overlay *fixed = f.overlay(Overlay::Kind::Dialog, false);
    PendingResult rf = f.nav->open(fixed);
    Overlay *sheet = f.overlay(Overlay::Kind::BottomSheet);
    PendingResult rs = f.nav->open(sheet);
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(rs.isDone());
    QVERIFY(!rf.isDone());
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!rf.isDone());
    fixed->done();
}

void TestNavigator::resultResolvesExactlyOnce()
{
    NavFixture f;
    f.nav->push(f.page(QStringLiteral("root")));
    Overlay *o = f.overlay(Overlay::Kind::Dialog);
    PendingResult r = f.nav->open(o);
    QSignalSpy finished(o, &Overlay::finished);
    o->done(1);
    // The overlay has to outlive done() until control returns to the event loop, since this call
    // and the key below still use it. Of the four attempts to finish it, only the first sets the
    // value and emits the signal.
    o->done(2);
    QTest::keyClick(o, Qt::Key_Escape);
    f.nav->closeAll();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(r.value(), QVariant(1));
}

void TestNavigator::awaitedResultResumesFromTheEventLoop()
{
    NavFixture f;
    f.nav->push(f.page(QStringLiteral("root")));
    Overlay *o = f.overlay(Overlay::Kind::Dialog);
    QVariant got;
    int resumed = 0;
    int resumedAgain = 0;
    QVariant gotAgain;
    PendingResult r = f.nav->open(o);
    awaitInto(r, &got, &resumed);
    // Two coroutines wait on copies of one pending result, and both must be resumed with the same
    // value.
    awaitInto(r, &gotAgain, &resumedAgain);
    o->done(QStringLiteral("да"));
    // Not inside done(): the caller's handler finishes first.
    QCOMPARE(resumed, 0);
    // Waiting for both also keeps the locals alive until the coroutines have written to them.
    QTRY_COMPARE(resumed, 1);
    QTRY_COMPARE(resumedAgain, 1);
    QCOMPARE(got, QVariant(QStringLiteral("да")));
    QCOMPARE(gotAgain, QVariant(QStringLiteral("да")));

    // Awaiting a result that is already in does not suspend.
    QVariant late;
    int lateResumed = 0;
    // The coroutine starts running at the call and finds the result ready, so it finishes before
    // the call returns and the counter can be compared without waiting.
    awaitInto(r, &late, &lateResumed);
    QCOMPARE(lateResumed, 1);
    QCOMPARE(late, QVariant(QStringLiteral("да")));
}

// An overlay belongs to the page on top when it is opened, unless another owner is given. Here the
// sheet is opened over root, one dialog over second, and another over second but on behalf of
// root. Popping second closes only its own dialog and leaves two overlays, both owned by root.
void TestNavigator::removingThePageClosesItsOverlaysOnly()
{
    NavFixture f;
    QWidget *root = f.page(QStringLiteral("root"));
    f.nav->push(root);
    PendingResult rootSheet = f.nav->open(f.overlay(Overlay::Kind::BottomSheet));
    QWidget *second = f.page(QStringLiteral("second"));
    f.nav->push(second);
    PendingResult secondDialog = f.nav->open(f.overlay(Overlay::Kind::Dialog));
    PendingResult rootDialog = f.nav->open(f.overlay(Overlay::Kind::Dialog), root);

    f.nav->pop();
    QVERIFY(secondDialog.isDone());
    QVERIFY(!rootSheet.isDone());
    QVERIFY(!rootDialog.isDone());
    QCOMPARE(f.nav->overlays().size(), 2);
    for (Overlay *o : f.nav->overlays())
        QCOMPARE(o->owner(), root);
}

void TestNavigator::overlayOutlivingItsOwnerPageGetsAnEmptyResult()
{
    NavFixture f;
    f.nav->push(f.page(QStringLiteral("root")));
    QWidget *page = f.page(QStringLiteral("page"));
    f.nav->push(page);
    Overlay *o = f.overlay(Overlay::Kind::Dialog);
    QPointer<Overlay> guard = o;
    // A starting value that is not empty, so that an empty result delivered can be told from none
    // delivered at all.
    QVariant got = QStringLiteral("unset");
    int resumed = 0;
    awaitInto(f.nav->open(o), &got, &resumed);

    // The value given here is the page's own result. The overlay must not receive it, and its
    // waiter gets an empty one.
    f.nav->removePage(page, QStringLiteral("страница"));
    QTRY_COMPARE(resumed, 1);
    QCOMPARE(got, QVariant());
    QTRY_VERIFY(guard.isNull());
    // Answering a closed overlay later changes nothing.
    QVERIFY(f.nav->overlays().isEmpty());
}

void TestNavigator::busyOverlayLetsInputThrough()
{
    NavFixture f;
    auto *button = new QPushButton(QStringLiteral("Нажми"));
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    l->addWidget(button);
    f.nav->push(page);
    auto *busy = new Overlay(Overlay::Kind::Busy);
    f.nav->open(busy);
    QCoreApplication::processEvents();
    QVERIFY(!busy->isDismissible());
    QCOMPARE(f.nav->topOverlay(), nullptr); // the busy layer is not a dialog
    QSignalSpy clicked(button, &QPushButton::clicked);
    // This is the check that the busy layer is passed through: childAt() looks for the topmost
    // widget that takes the mouse at that point. The click below goes directly to the button and
    // would reach it even under a blocking layer.
    QWidget *hit = f.nav->childAt(f.nav->mapFromGlobal(button->mapToGlobal(button->rect().center())));
    QCOMPARE(hit, button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    busy->done();
}

void TestNavigator::deletedOverlayResolves()
{
    NavFixture f;
    f.nav->push(f.page(QStringLiteral("root")));
    Overlay *o = f.overlay(Overlay::Kind::Dialog);
    PendingResult r = f.nav->open(o);
    QSignalSpy changed(f.nav, &Navigator::overlaysChanged);
    // Deleting an open overlay directly must do the work of closing it: resolve the result, leave
    // the list and signal one change, all before delete returns.
    delete o;
    QVERIFY(r.isDone());
    QVERIFY(f.nav->overlays().isEmpty());
    QCOMPARE(f.nav->topOverlay(), nullptr);
    QCOMPARE(changed.count(), 1);
}

void TestNavigator::navigatorDestroyedWithPagesAndOverlays()
{
    // Made without the fixture and without a parent, so that the test can delete it while pages
    // and an overlay are still in place.
    auto *nav = new Navigator;
    nav->resize(410, 720);
    nav->show();
    PendingResult p1 = nav->push(new QLabel(QStringLiteral("a")));
    PendingResult p2 = nav->push(new QLabel(QStringLiteral("b")));
    PendingResult o1 = nav->open(new Overlay(Overlay::Kind::Dialog));
    QVariant got = QStringLiteral("unset");
    int resumed = 0;
    awaitInto(o1, &got, &resumed);
    delete nav;
    QVERIFY(p1.isDone());
    QVERIFY(p2.isDone());
    QVERIFY(o1.isDone());
    // The pending results outlive the navigator, and the waiter is still resumed from the event
    // loop after it is gone.
    QTRY_COMPARE(resumed, 1);
    QCOMPARE(got, QVariant());
}

// The moc output has to be included after this, because the class with Q_OBJECT is defined in this
// .cpp and not in a header.
QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
