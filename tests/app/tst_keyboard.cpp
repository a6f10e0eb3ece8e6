// The demo by keyboard alone: every screen's Tab cycle stays inside the top
// overlay (or the page when none is open) and reaches each pressable element
// once, Escape closes what it closes and focus returns to the opener, and the
// accessibility tree shows only the top screen, every control with its role
// and a name that is no element id.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <memory>

#include "app/demo_client.h"
#include "form_widgets/form_field_widget/tree_dialog.h"
#include "form_widgets/form_field_widget/row_list_view.h"
#include "quorvit/ui/home_widget.h"
#include "authorization/home.h"
#include "authorization/field_screens/server_addres.h"
#include "authorization/vorna_auth.h"
#include "form_widgets/custom_form_field.h"
#include "form_widgets/date_sheets.h"
#include "models/authorization_model.h"
#include "models/load_model.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "quorvit/ui/dialogs.h"
#include "statement_widget/password_dialog.h"
#include "section/form_section.h"
#include "section/param_dialog.h"
#include "support/atspi_tree.h"
#include "support/test_env.h"
#include "ui/alert_dialog.h"
#include "ui/keyboard_focus.h"
#include "ui/navigator.h"
#include "ui/signin_field.h"

namespace {

// Null on either side gives false, so a focus widget that may be missing can be passed in
// unchecked. The scope counts as holding itself. isAncestorOf stops at window borders, so a menu
// or dialog that is its own window is not held even when its parent lies in the scope.
bool holds(const QWidget *scope, const QWidget *w) { return scope && w && (scope == w || scope->isAncestorOf(w)); }

QString nameOf(QObject *o) { return accessibleNameOf(o); }

// Accepts null because failure messages are built for whatever has the focus, and that may be
// nothing at all.
QString describe(QWidget *w)
{
    if (!w)
        return QStringLiteral("(nothing)");
    // The three texts go in by one arg call, which fills all the places in one pass. Chained calls
    // would also replace a "%2" that happened to stand inside an accessible name.
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QLatin1String(w->metaObject()->className()), nameOf(w), w->objectName());
}

// This list is used twice: pressables() demands that Tab reach a widget with one of these roles,
// and checkScreen() demands a name for such a node. StaticText is left out, so a plain label is
// neither demanded as a stop nor checked for a name there. Adding a role here tightens both
// checks.
bool isControlRole(QAccessible::Role r)
{
    switch (r) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

// Roles that tell nothing of what a focused widget is.
bool isBareRole(QAccessible::Role r)
{
    // Applied to the stops of the Tab cycle only. A pane or a grouping is a fair role for a
    // container in the tree, but a person who lands on one with Tab would hear nothing useful.
    return r == QAccessible::NoRole || r == QAccessible::Client || r == QAccessible::Pane ||
           r == QAccessible::Grouping || r == QAccessible::Window;
}

// Matches one ASCII word that starts with a letter, such as "btnFill", and no Cyrillic caption or
// text with a space. checkScreen() refuses a name only when it matches this and also equals the
// widget's object name, so a one-word Latin caption is still allowed on a widget whose object name
// differs.
const QRegularExpression kIdLike(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));

// Records every window that shows besides the main window and popup menus:
// a widget shown before it has a parent is one, and it takes the keyboard
// from the main window.
struct WindowSpy : QObject {
    // Must be set before the filter is installed, or the main window's own first Show would be
    // recorded as a stray one.
    QWidget *main = nullptr;
    // Filled over the whole run and not emptied between screens, so one stray window makes every
    // later checkScreen() fail as well. The first failing row is the one to look at.
    QStringList stray;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // A filter on the application sees the events of widgets and of other objects alike, the
        // native window objects among them. The isWidgetType test is what makes the static cast
        // below valid.
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto *w = static_cast<QWidget *>(o);
            if (w->isWindow() && w != main && !qobject_cast<QMenu *>(w))
                stray << QStringLiteral("%1 (%2)").arg(QLatin1String(w->metaObject()->className()), w->objectName());
        }
        // False passes the event on: the spy only watches and must not change what the client
        // does.
        return false;
    }
};

// The demo client with the keyboard as the only input.
struct Client : DemoClient {
    WindowSpy spy;

    Client()
    {
        // The order matters: the main window is made known, then the filter goes in, and only then
        // does the client open, so that windows shown while it starts are recorded too.
        spy.main = &window;
        qApp->installEventFilter(&spy);
        open();
    }
    // The spy is a member of this struct and is destroyed before the DemoClient base with its
    // window. Taking the filter off first keeps the teardown out of the spy.
    ~Client() override { qApp->removeEventFilter(&spy); }

    static QWidget *focused() { return QApplication::focusWidget(); }
    // The popup menu now open, once its window is active: the offscreen
    // platform activates a popup's window later, and news of a window already
    // gone would leave the main window inactive.
    static QMenu *popup()
    {
        QMenu *menu = nullptr;
        // The menu is looked up anew at each poll, since the popup may appear only after the wait
        // has begun. Both conditions are needed: the popup has to exist, and its native window has
        // to be the focus window.
        const bool shown = QTest::qWaitFor([&menu] {
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return menu && menu->windowHandle() && QGuiApplication::focusWindow() == menu->windowHandle();
        });
        // When the wait times out, a menu may have been found whose window did not become active.
        // Null is returned then too, so callers need only one check.
        return shown ? menu : nullptr;
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The key goes to the focused widget, as a real one would. With no focus anywhere it goes
        // to the main window, so a walk can still start from there. The cast gives both branches
        // of the conditional the same type.
        QWidget *target = focused() ? focused() : static_cast<QWidget *>(&window);
        QTest::keyClick(target, Qt::Key(k), mods);
    }
    // Tabs until the focused control's accessible name satisfies the test
    // (labels, which also take Tab, are passed by).
    bool tabTo(const std::function<bool(const QString &)> &match)
    {
        // The match is tried before a key is pressed, so a control that already has the focus is
        // found without moving. The limit of 200 steps turns a missing name into false rather than
        // an endless walk. After a failure the focus is wherever the last Tab left it.
        for (int i = 0; i < 200; ++i) {
            QWidget *f = focused();
            QAccessibleInterface *iface = f ? QAccessible::queryAccessibleInterface(f) : nullptr;
            if (f && holds(scope(), f) && iface && iface->role() != QAccessible::StaticText && match(nameOf(f)))
                return true;
            // Off unless the variable is set, and then only the first 40 stops are printed,
            // because a search that fails goes round the same cycle several times. A role of -1
            // means that nothing was focused or that it had no accessible interface.
            if (i < 40 && qEnvironmentVariableIsSet("LK_KEYBOARD_TRACE"))
                qInfo().noquote() << "tab" << describe(f) << (iface ? int(iface->role()) : -1);
            key(Qt::Key_Tab);
        }
        return false;
    }
    // While held, each answer to a waiting request gets a progress step for
    // the same request back, so the server's chain waits where it is.
    bool held = false;
    void holdProgress(bool on)
    {
        held = on;
        // The server's own handler is kept on the first call only. Taken again on a later call, it
        // would be the lambda installed below, and the call to chain would then run into itself
        // without end.
        if (!chain)
            chain = server.handlerFor("POST", "/mobile~project/ResumeRequest");
        // The wrapper is installed by holdProgress(false) as well, and passes requests straight to
        // the kept handler while held is false. Letting go therefore needs no second swap of
        // handlers, and recover() may call this at any time.
        server.on("POST", "/mobile~project/ResumeRequest", [this](const RecordedRequest &r) {
            if (!held)
                return chain(r);
            // The step carries the RequestID of the request it answers, so the client takes it as
            // news of the process it is waiting for. Index 1 of 4 is sent back every time, which
            // is why the progress stands still.
            FakeReply reply =
                FakeReply::json(R"({"Token":"StepProgress","Params":{"Index":"1","Count":"4","RequestID":")" +
                                r.header("RequestID") + R"("}})");
            // Each held round trip takes at least a tenth of a second, so the exchange does not
            // run at full speed while the dialogs are being walked.
            reply.delayMs = 100;
            return reply;
        });
    }
    // Empty until holdProgress() is called for the first time, and that emptiness is what the
    // method tests to know whether it has already taken the original handler.
    FakeServer::Handler chain;
    // Back through the pages to the home screen.
    bool home()
    {
        // On the home screen already, the loop does nothing. Otherwise there is one press of
        // "Назад" per page, four at most, and each waits until the top page has changed. Without
        // that wait the next round could press the button of a page already on its way out.
        for (int i = 0; i < 4 && !qobject_cast<Home *>(nav->topPage()); ++i) {
            QWidget *page = nav->topPage();
            if (!tabTo(QStringLiteral("Назад")))
                return false;
            key(Qt::Key_Space);
            if (!QTest::qWaitFor([&] { return nav->topPage() != page; }))
                return false;
        }
        return QTest::qWaitFor([&] { return qobject_cast<Home *>(nav->topPage()) != nullptr; });
    }
    // Opens a section of the home screen by its row.
    bool section(const QString &name)
    {
        // The rows of the home screen may arrive after the page itself, so the search for the name
        // is repeated until it succeeds or the wait runs out.
        if (!home() || !QTest::qWaitFor([&] { return tabTo(name); }))
            return false;
        QWidget *homePage = nav->topPage();
        key(Qt::Key_Space);
        // True means only that the section's page is on top. Its form may still be on its way from
        // the server, so callers go on to wait for a control they know, such as "Оплатить".
        return QTest::qWaitFor(
            [&] { return qobject_cast<FormSection *>(nav->topPage()) && nav->topPage() != homePage; });
    }
    // Exact match, for names known in full. A lambda does not convert to QString and a QString
    // cannot be called, so this overload and the one taking a test do not compete.
    bool tabTo(const QString &name)
    {
        return tabTo([name](const QString &n) { return n == name; });
    }
};

// What a person can press or type into in the scope, told apart without the
// navigator's own rule of what Tab reaches.
QList<QWidget *> pressables(QWidget *scope)
{
    // Whatever ends up in this list must be a stop of the Tab cycle, or checkScreen() fails with
    // its name. Each exception below therefore has to describe a widget that Tab is right to pass
    // by.
    QList<QWidget *> out;
    for (QWidget *w : scope->findChildren<QWidget *>()) {
        // Only what a person could see and use now is counted. A widget that is a window of its
        // own is left out because it does not belong to the cycle of this scope.
        if (!w->isVisible() || !w->isEnabled() || w->width() <= 0 || w->height() <= 0 || w->isWindow())
            continue;
        // A widget that lets the mouse through cannot be pressed, and neither can anything inside
        // it, so the parents are looked at too. The walk ends below the scope: the attribute on
        // the scope itself does not count.
        bool through = false;
        for (QWidget *p = w; p && p != scope; p = p->parentWidget())
            through = through || p->testAttribute(Qt::WA_TransparentForMouseEvents);
        if (through)
            continue;
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
        const bool control = i && isControlRole(i->role()) && i->role() != QAccessible::StaticText;
        // Of an exclusive group Tab reaches the chosen button; arrows move on.
        auto *button = qobject_cast<QAbstractButton *>(w);
        // With three themes in one exclusive group only the checked one is demanded. Demanding the
        // other two would fail the check, although the arrows reach them. A button in a group that
        // is not exclusive is still expected to be a stop.
        if (button && button->group() && button->group()->exclusive() && !button->isChecked())
            continue;
        // A value shown read only and kept out of Tab on purpose is read
        // through the control beside it (a parameter's switch).
        auto *edit = qobject_cast<QLineEdit *>(w);
        // Both conditions are needed. A read-only field that can take the focus is still expected
        // in the cycle, since a person may want to go there and copy its text.
        if (edit && edit->isReadOnly() && edit->focusPolicy() == Qt::NoFocus)
            continue;
        // The class tests stand beside the role test on purpose: a button or an editor that
        // reports an unexpected role is still demanded as a stop, so a wrong role cannot hide it
        // from this list.
        if (button || edit || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
            qobject_cast<QAbstractItemView *>(w) || control)
            out << w;
    }
    return out;
}

void collect(QAccessibleInterface *i, QList<QAccessibleInterface *> &out, int depth = 0)
{
    // The depth limit ends the recursion should the interfaces ever lead back to themselves. A
    // missing child is skipped, so the list holds no null and callers may use its entries
    // directly.
    if (!i || depth > 60)
        return;
    out << i;
    for (int c = 0; c < i->childCount(); ++c)
        collect(i->child(c), out, depth + 1);
}

} // namespace

// All tests share one running client. Qt Test runs the slots in the order they are declared, so
// the walk through the screens comes first and the theme and window tests use the client it leaves
// behind. Moving a slot changes the state the later ones start from.
class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // The client goes here and not with the test object, because its destructor still needs the
    // application to take the event filter off.
    void cleanupTestCase() { m_client.reset(); }
    void cleanup();

    void screens_data();
    void screens();


    void focusMarkStandsOut_data();
    void focusMarkStandsOut();

    void windowFitsTheScreen_data();
    void windowFitsTheScreen();

private:
    // Checks the screen now on top: its Tab cycle and its accessibility tree.
    void checkScreen(const QString &screen);
    // The same screen as the screen reader reads it over the bus.
    void checkBus(const QString &screen, const QList<QWidget *> &cycle);

    // After a failed step: nothing open over the pages, and the home screen
    // on top when the next step starts there.
    void recover(const QString &after);

    std::unique_ptr<Client> m_client;
    // Keeps the tree it read last. The "tree picker" step looks its row up in the tree that
    // checkScreen() has just caused to be read.
    std::unique_ptr<atspi::Reader> m_bus;
    // Steps of the walk that failed or were skipped: the steps that go on
    // from them are skipped, the others start from a screen recovered.
    QStringList m_broken;
    // Set by cleanup() after a failed row and cleared by the next row that really runs, not by the
    // rows skipped in between.
    bool m_recover = false;
};

void TestKeyboard::initTestCase()
{
    // The environment has to be prepared before the client is built. A failure anywhere in this
    // function makes Qt Test leave out the test functions, so they may use the client and the bus
    // reader without checking for null.
    initTestEnvironment();
    m_client = std::make_unique<Client>();
    // Key events and focus changes are only meaningful in an active window, so the walk must not
    // begin before this.
    QVERIFY(QTest::qWaitForWindowActive(&m_client->window));
    QString why;
    m_bus = atspi::readThisProcess(&why);
    QVERIFY2(m_bus, qPrintable(why));
}

void TestKeyboard::checkScreen(const QString &screen)
{
    // A failed check returns from this function only: the step that called it goes on, with its
    // row already marked as failed. On success the focus is left on the first stop of the cycle,
    // not where it was, so callers tab to their control again afterwards.
    Client &c = *m_client;
    QWidget *scope = c.scope();
    QVERIFY2(scope, qPrintable(screen));
    QVERIFY2(c.spy.stray.isEmpty(), qPrintable(screen + QStringLiteral(": windows shown: ") + c.spy.stray.join(u',')));
    QVERIFY2(QApplication::activeWindow() == &c.window,
             qPrintable(screen + QStringLiteral(": the window lost the keyboard")));
    // The navigator itself is accepted as holder of the focus, but only before the first Tab. From
    // then on each stop has to lie inside the screen.
    QVERIFY2(holds(scope, Client::focused()) || Client::focused() == c.nav,
             qPrintable(screen + QStringLiteral(": focus outside the screen: ") + describe(Client::focused())));

    // One Tab cycle: inside the screen, each stop once, back to the first.
    QList<QWidget *> cycle;
    // The cycle begins with the stop after the current one. With stops A, B, C and the focus on A,
    // the keys lead to B, C, A and B again, and the list becomes B, C, A. The limit ends a walk
    // that does not come round.
    for (int i = 0; i < 300; ++i) {
        c.key(Qt::Key_Tab);
        QWidget *f = Client::focused();
        QVERIFY2(holds(scope, f) && f != scope, qPrintable(screen + QStringLiteral(": Tab went to ") + describe(f)));
        // This test has to come before the one for repeats: coming back to the first stop is the
        // proper end, while coming back to another one means a part of the screen is caught in a
        // loop.
        if (!cycle.isEmpty() && f == cycle.first())
            break;
        QVERIFY2(!cycle.contains(f), qPrintable(screen + QStringLiteral(": reached twice: ") + describe(f)));
        cycle << f;
    }
    QVERIFY2(!cycle.isEmpty(), qPrintable(screen));
    // Catches the loop having run out of steps: the focus is then on the latest stop and not on
    // the first.
    QCOMPARE(Client::focused(), cycle.first());
    // One step back from the first stop must land on the last, which shows that the cycle closes
    // in the other direction too. The Tab after it returns the focus to the first stop, where
    // checkBus() will look for it.
    c.key(Qt::Key_Backtab);
    QVERIFY2(Client::focused() == cycle.last(), qPrintable(screen + QStringLiteral(": Shift+Tab")));
    c.key(Qt::Key_Tab);

    if (qEnvironmentVariableIsSet("LK_KEYBOARD_TRACE"))
        for (QWidget *w : cycle)
            qInfo().noquote() << screen << describe(w);
    // Compared in one direction only: whatever can be pressed must be in the cycle, but the cycle
    // may hold more, such as labels that take the focus.
    for (QWidget *w : pressables(scope))
        QVERIFY2(cycle.contains(w), qPrintable(screen + QStringLiteral(": Tab never reaches ") + describe(w)));
    for (QWidget *w : cycle) {
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
        QVERIFY2(i && !isBareRole(i->role()), qPrintable(screen + QStringLiteral(": no role: ") + describe(w)));
        QVERIFY2(!nameOf(w).trimmed().isEmpty(), qPrintable(screen + QStringLiteral(": no name: ") + describe(w)));
    }

    // The tree from the window down: only the top screen, named controls.
    QList<QAccessibleInterface *> tree;
    // Collected from the window and not from the scope, because a covered page that is still
    // exposed would only turn up from above.
    collect(QAccessible::queryAccessibleInterface(&c.window), tree);
    bool scopeSeen = false;
    for (QAccessibleInterface *i : tree) {
        auto *w = qobject_cast<QWidget *>(i->object());
        if (!w || w == c.nav || !c.nav->isAncestorOf(w))
            continue; // the window and the navigator above the screens
        const bool popup = qobject_cast<QMenu *>(w->window()) != nullptr;
        scopeSeen = scopeSeen || w == scope;
        QVERIFY2(holds(scope, w) || popup,
                 qPrintable(screen + QStringLiteral(": covered widget in the tree: ") + describe(w)));
        if (i->state().invisible || !isControlRole(i->role()))
            continue;
        const QString name = i->text(QAccessible::Name);
        QVERIFY2(!name.trimmed().isEmpty(), qPrintable(screen + QStringLiteral(": unnamed control: ") + describe(w)));
        QVERIFY2(name != w->objectName() || !kIdLike.match(name).hasMatch(),
                 qPrintable(screen + QStringLiteral(": named by its id: ") + describe(w)));
    }
    // Without this the checks in the loop would also pass on a tree that holds no screen at all,
    // since there would be nothing to object to.
    QVERIFY2(scopeSeen, qPrintable(screen + QStringLiteral(": the screen is not in the tree")));
    checkBus(screen, cycle);
}

namespace {

// These are the role names as they arrive over the bus, not Qt's own role values. The list goes
// beyond controls: a dialog, a frame, a list and a tree must have a name as well, because a screen
// reader announces them on entering.
bool isBusControl(const QString &role)
{
    static const QStringList roles{
        QStringLiteral("push button"),   QStringLiteral("toggle button"), QStringLiteral("check box"),
        QStringLiteral("radio button"),  QStringLiteral("combo box"),     QStringLiteral("text"),
        QStringLiteral("password text"), QStringLiteral("spin button"),   QStringLiteral("page tab"),
        QStringLiteral("list item"),     QStringLiteral("tree item"),     QStringLiteral("menu item"),
        QStringLiteral("link"),          QStringLiteral("table cell"),    QStringLiteral("dialog"),
        QStringLiteral("frame"),         QStringLiteral("list"),          QStringLiteral("tree"),
    };
    return roles.contains(role);
}

// A person reads b after a: b lies lower, or in a's row (its top in the
// upper half of a) and not to a's left.
bool readsAfter(const QRect &a, const QRect &b)
{
    // For a box with its top at 100 and a height of 40, anything that starts at 120 or lower is in
    // a later row, while 119 still counts as the same row. The minimum of 1 keeps a box one pixel
    // high from having half a height of zero, which would put its neighbours at the same top into
    // the next row.
    if (b.top() >= a.top() + std::max(1, a.height() / 2))
        return true;
    // The same rule seen from the other box. With a at 100, a box 40 high that starts at 70 lies
    // in an earlier row, since 100 is not less than 90. Starting at 85 it would still share the
    // row, and the left edges would decide.
    if (b.top() < a.top() && a.top() >= b.top() + std::max(1, b.height() / 2))
        return false;
    // Equal left edges are accepted, so a box drawn over another from the same corner is in order.
    return b.left() >= a.left();
}

QString line(const atspi::Node &n)
{
    return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
        .arg(n.role, n.name)
        .arg(n.extents.x())
        .arg(n.extents.y())
        .arg(n.extents.width())
        .arg(n.extents.height());
}

// What every shown node of a screen must hold over the bus; problems are
// collected, one line each.
void checkNodes(const atspi::Node &n, QStringList &problems)
{
    // A node that is not showing ends the descent: nothing below it is checked either.
    if (!n.has(QStringLiteral("showing")))
        return;
    if (n.role == u"unknown" || n.role == u"invalid" || n.role == u"redundant object")
        problems << QStringLiteral("no role: ") + line(n);
    // Labels are added here because isBusControl() leaves them out, yet a shown label without a
    // name would be read as silence.
    if ((isBusControl(n.role) || n.role == u"label") && n.name.trimmed().isEmpty())
        problems << QStringLiteral("no name: ") + line(n);
    if ((n.role == u"text" || n.role == u"password text" || n.role == u"combo box") && !n.hasText)
        problems << QStringLiteral("no text: ") + line(n);
    // The number and the text must say the same: a value of 2 with the text "2" passes, also with
    // blanks around it, while a unit behind the number would be reported.
    if (n.role == u"spin button" && (!n.hasValue || !n.hasText || QString::number(n.value) != n.text.trimmed()))
        problems << QStringLiteral("no value: ") + line(n);
    // Order is checked between neighbours among the shown siblings that have an area. Hidden or
    // empty ones are stepped over and do not become the box the next one is compared with.
    const atspi::Node *before = nullptr;
    for (const atspi::Node &c : n.children) {
        if (!c.has(QStringLiteral("showing")) || c.extents.isEmpty())
            continue;
        if (before && !readsAfter(before->extents, c.extents))
            problems << QStringLiteral("out of order: ") + line(c) + QStringLiteral(" after ") + line(*before);
        // Moves on after a problem too, so each box is compared with the one directly before it
        // and not with the last one that was in order.
        before = &c;
    }
    // A second loop over all children, since those without an area took no part in the order but
    // still have to meet the other rules.
    for (const atspi::Node &c : n.children)
        checkNodes(c, problems);
}

// What a screen shows over the bus besides the rules for every node.
struct Expect {
    // Role and name together pick the node, and the first one that shows is taken. The other
    // members say what must hold for it.
    QString role;
    QString name;
    // For a node that must be there, each state is required and reported singly. With absent set
    // they narrow the search instead: "Регистрация" may show, but not as selected.
    QStringList states = {};
    // A null text is not compared. The test is for null and not for empty, so an empty text can be
    // asked for as well. The description below works the same way.
    QString text = QString();
    bool absent = false; // no such node shows, with these states
    QString description = QString();
};

// The key is the string handed to checkScreen() or checkBus(). A screen without an entry gets an
// empty list and is held to the general rules only, so a renamed step has to be renamed here too
// or its expectations are no longer applied.
const QHash<QString, QList<Expect>> &expected()
{
    static const QHash<QString, QList<Expect>> table{
        {QStringLiteral("start drawer"),
         {{QStringLiteral("dialog"), QStringLiteral("Меню настроек")},
          {QStringLiteral("radio button"), QStringLiteral("Стандартная"), {QStringLiteral("checked")}},
          {QStringLiteral("radio button"), QStringLiteral("Светлая")},
          {QStringLiteral("radio button"), QStringLiteral("Темная")}}},
        {QStringLiteral("home drawer"),
         {{QStringLiteral("dialog"), QStringLiteral("Меню настроек")},
          {QStringLiteral("radio button"), QStringLiteral("Стандартная"), {QStringLiteral("checked")}}}},
        {QStringLiteral("notifications"),
         {{QStringLiteral("dialog"), QStringLiteral("Уведомления")},
          {QStringLiteral("push button"), QStringLiteral("Удалить: Заявка принята")},
          {QStringLiteral("push button"), QStringLiteral("Удалить: Плановые работы")},
          // The card's title, day and time are read with its text.
          {QStringLiteral("push button"),
           QStringLiteral("Ваша заявка №15 принята в работу"),
           {},
           {},
           false,
           QStringLiteral("Заявка принята, 14.12.2026, 09:15")},
          {QStringLiteral("label"), QStringLiteral("Ваша заявка №15 принята в работу"), {}, {}, true}}},
        {QStringLiteral("parameter dialog"),
         {{QStringLiteral("tool bar"), QStringLiteral("Отчёт по заявлениям: принятые")},
          {QStringLiteral("push button"), QStringLiteral("Выбрать дату: Дата с")},
          {QStringLiteral("push button"), QStringLiteral("Выбрать дату: Дата по")},
          {QStringLiteral("push button"), QStringLiteral("Список значений: Район")},
          {QStringLiteral("push button"), QStringLiteral("Выбрать дату"), {}, {}, true}}},
        {QStringLiteral("section form"), {{QStringLiteral("tool bar"), QStringLiteral("Мои заявления")}}},
        {QStringLiteral("tree picker"),
         {{QStringLiteral("dialog"), QStringLiteral("Выберите подразделение")},
          {QStringLiteral("tree"), QStringLiteral("Выберите подразделение")},
          // Qt's bridge reads a tree's items as cells of a tree table.
          {QStringLiteral("table cell"),
           QStringLiteral("Администрация"),
           {QStringLiteral("expandable"), QStringLiteral("collapsed"), QStringLiteral("selected")}},
          {QStringLiteral("table cell"), QStringLiteral("Архив"), {QStringLiteral("expandable")}, {}, true}}},
        {QStringLiteral("progress dialog"),
         {{QStringLiteral("dialog"), QStringLiteral("Отправка заявления")},
          {QStringLiteral("label"), QStringLiteral("Проверка данных"), {QStringLiteral("selected")}},
          {QStringLiteral("label"), QStringLiteral("Регистрация"), {QStringLiteral("selected")}, {}, true}}},
        {QStringLiteral("message box"), {{QStringLiteral("dialog"), QStringLiteral("Подтверждение")}}},
        {QStringLiteral("stop dialog"), {{QStringLiteral("dialog"), QStringLiteral("Подтверждение")}}},
        {QStringLiteral("final message"), {{QStringLiteral("dialog"), QStringLiteral("Информация")}}},
        {QStringLiteral("link question"), {{QStringLiteral("dialog"), QStringLiteral("Сообщение")}}},
        {QStringLiteral("parameter calendar"), {{QStringLiteral("dialog"), QStringLiteral("Дата с")}}},
        {QStringLiteral("date sheet"), {{QStringLiteral("dialog"), QStringLiteral("Дата рождения")}}},
        {QStringLiteral("text sheet"),
         {{QStringLiteral("dialog"), QStringLiteral("Комментарий")},
          {QStringLiteral("text"), QStringLiteral("Комментарий"), {}, QStringLiteral("draft")}}},
        {QStringLiteral("password prompt"),
         {{QStringLiteral("dialog"), QStringLiteral("Введите пароль для распаковки сертификата")}}},
        {QStringLiteral("charges"),
         {{QStringLiteral("label"), QStringLiteral("Начисления за декабрь")},
          {QStringLiteral("label"), QStringLiteral("Отопление")},
          {QStringLiteral("label"), QStringLiteral("2 140,50 ₽")},
          {QStringLiteral("label"), QStringLiteral("Итого: 3 787,68 ₽")},
          {QStringLiteral("push button"), QStringLiteral("Оплатить")}}},
        {QStringLiteral("questionnaire"),
         {{QStringLiteral("combo box"), QStringLiteral("Документ"), {}, QStringLiteral("Паспорт")},
          {QStringLiteral("combo box"), QStringLiteral("Адрес"), {}, QStringLiteral("г. Казань, ул. Баумана, д. 1")},
          {QStringLiteral("combo box"),
           QStringLiteral("Категория"),
           {},
           QStringLiteral(""),
           false,
           QStringLiteral("Из классификатора")},
          {QStringLiteral("spin button"), QStringLiteral("Детей"), {}, QStringLiteral("0")},
          // Empty: read as empty, its grey text as its description.
          {QStringLiteral("text"),
           QStringLiteral("Комментарий"),
           {},
           QStringLiteral(""),
           false,
           QStringLiteral("Введите текст")}}},
    };
    return table;
}

} // namespace

// Needs the focus inside the window. It waits until the bus shows the same focus as the client,
// then works on that one tree: the general rules, the stops of the cycle, the expectations for
// this screen. Problems are gathered rather than ending the check at the first, so one run shows
// them all. The cycle may be empty.
void TestKeyboard::checkBus(const QString &screen, const QList<QWidget *> &cycle)
{
    Client &c = *m_client;
    // Boxes are compared in the window: where the window itself lies is the
    // window system's business.
    const auto inWindow = [&c](QWidget *w, const atspi::Node &window) {
        // With the window reported at 100,50 and a button at 20,300 inside it, the box to look for
        // starts at 120,350.
        return QRect(window.extents.topLeft() + w->mapTo(&c.window, QPoint(0, 0)), w->size());
    };
    const auto windowOf = [](const atspi::Node &app) {
        // The path of a node tells its place below the application: the application itself has an
        // empty path, and a path of one step is its window.
        return app.find([](const atspi::Node &n) { return n.path.size() == 1; });
    };
    // Read once the focused control shows focused there: the bus is up to date.
    // A screen may build its controls anew while the bus is read: the
    // focused one is then taken again.
    QPointer<QWidget> focus = Client::focused();
    // Guarded pointers, because a stop may be destroyed while the bus is being waited for. The
    // list passed in would then hold a dangling pointer, whereas these turn null and can be
    // reported.
    const QList<QPointer<QWidget>> stops(cycle.cbegin(), cycle.cend());
    QRect focusBox;
    std::optional<atspi::Node> found = m_bus->waitFor(
        [&](const atspi::Node &n) {
            // The application node is the sign that a new tree is being looked through. The box is
            // worked out again there, since the window's extents may differ from the last reading,
            // and the nodes after it are compared with that box.
            if (n.path.isEmpty()) {
                if (!focus)
                    focus = Client::focused();
                const atspi::Node *w = windowOf(n);
                // With no window or no focus the box is empty and contains nothing, so the wait
                // simply goes on.
                focusBox = w && focus ? inWindow(focus, *w) : QRect();
            }
            return n.has(QStringLiteral("focused")) && focusBox.contains(n.extents);
        },
        5000);
    // Everything below refers into this tree, and nothing below reads the bus again. A further
    // wait put between these lines could leave the node pointers pointing at an older reading.
    const atspi::Node &app = m_bus->lastTree();
    if (!found || qEnvironmentVariableIsSet("LK_BUS_TRACE"))
        qInfo().noquote() << "==" << screen << "\n" << app.dump();
    QVERIFY2(found,
             qPrintable(screen + QStringLiteral(": the focused control is not focused on the bus: ") + describe(focus) +
                        QStringLiteral(" at %1,%2 %3x%4")
                            .arg(focusBox.x())
                            .arg(focusBox.y())
                            .arg(focusBox.width())
                            .arg(focusBox.height())));
    const atspi::Node *window = windowOf(app);
    QVERIFY2(window, qPrintable(screen + QStringLiteral(": no window on the bus")));
    QCOMPARE(window->role, QStringLiteral("frame"));
    QCOMPARE(window->name, c.window.windowTitle());

    QStringList problems;
    // Starts at the window, as the application node above it has no place on the screen to be
    // checked.
    checkNodes(*window, problems);
    // Every stop of the Tab cycle is there, where it shows, named as it is.
    for (QWidget *w : stops) {
        if (!w) {
            problems << QStringLiteral("a stop of the Tab cycle was deleted while the bus was read");
            continue;
        }
        const QRect box = inWindow(w, *window);
        const QString name = nameOf(w);
        // A check box reports the box of its mark, inside the widget.
        if (!window->find([&](const atspi::Node &n) {
                // The box need not be equal, only inside. That is why the name and both states are
                // asked for too: they tell the control from some other node lying within the same
                // widget.
                return box.contains(n.extents) && n.name == name && n.has(QStringLiteral("focusable")) &&
                       n.has(QStringLiteral("showing"));
            })) {
            // Lists the nodes of the same name with their boxes and states. The message then tells
            // a control that is absent from one that is there but misplaced or not focusable.
            QStringList seen;
            for (const atspi::Node *n : window->findAll([&](const atspi::Node &n) { return n.name == name; }))
                seen << line(*n) + u' ' + n->states.join(u' ');
            problems << QStringLiteral("not on the bus: ") + describe(w) +
                            QStringLiteral(" at %1,%2 %3x%4; named so: ")
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height()) +
                            seen.join(QStringLiteral("; "));
        }
        // Only a field that shows what is typed is held to this. One with hidden input must not be
        // expected to give its content to the bus. Here the box has to match exactly, since a line
        // edit reports its whole area.
        if (auto *edit = qobject_cast<QLineEdit *>(w); edit && edit->echoMode() == QLineEdit::Normal)
            if (!window->find([&](const atspi::Node &n) { return n.extents == box && n.text == edit->text(); }))
                problems << QStringLiteral("text not on the bus: ") + describe(w);
    }
    for (const Expect &e : expected().value(screen)) {
        // The states take part in the search only for a node that must be absent. For one that
        // must be there they are left out here and tested further down, so the message can say
        // which state is off instead of calling the node missing.
        const atspi::Node *n = window->find([&](const atspi::Node &n) {
            return n.has(QStringLiteral("showing")) && n.role == e.role && n.name == e.name &&
                   (!e.absent ||
                    std::all_of(e.states.cbegin(), e.states.cend(), [&n](const QString &st) { return n.has(st); }));
        });
        if (e.absent) {
            if (n)
                problems << QStringLiteral("shown: ") + line(*n);
            continue;
        }
        if (!n) {
            problems << QStringLiteral("missing: %1 \"%2\"").arg(e.role, e.name);
            continue;
        }
        for (const QString &st : e.states)
            if (!n->has(st))
                problems << QStringLiteral("not %1: ").arg(st) + line(*n);
        // Tests for null, as that is the mark of an expectation that says nothing of the text.
        if (!e.text.isNull() && n->text != e.text)
            problems << QStringLiteral("text \"%1\" is not \"%2\": ").arg(n->text, e.text) + line(*n);
        if (!e.description.isNull() && n->description != e.description)
            problems << QStringLiteral("description \"%1\" is not \"%2\": ").arg(n->description, e.description) +
                            line(*n);
    }
    for (const QString &p : std::as_const(problems))
        qInfo().noquote() << screen << p;
    if (!problems.isEmpty())
        qInfo().noquote() << window->dump();
    // The failure message holds the first problem only, the log above has them all. value(0) also
    // works on an empty list, which matters when the message is built although the check passes.
    QVERIFY2(problems.isEmpty(), qPrintable(screen + QStringLiteral(": ") + problems.value(0)));
}

// Each row reaches its screen by keyboard only from where the row it goes on
// from ("after") left it, checks it, and says how it is left. A row whose
// "after" failed is skipped; after any failure the next row starts with
// nothing open over the pages (and on the home screen when it goes on from
// "home").
void TestKeyboard::screens_data()
{
    // The step is stored both as the row's tag and as a column. cleanup() records a failure under
    // the tag, and screens() looks up "after" among the records, so the two have to be the same
    // string.
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("after");
    // Rows run from top to bottom, so a row has to stand below the one named in its "after".
    // Several rows may go on from the same one if each leaves the client as it found it: "start
    // drawer" closes the drawer again, and "sign-in" can still start from the region list.
    const std::pair<const char *, const char *> steps[] = {
        {"region list", ""},
        {"start drawer", "region list"},
        {"sign-in", "region list"},
        {"registration", "sign-in"},
        {"home", "sign-in"},
        {"notifications", "home"},
        {"home drawer", "home"},
        {"section form", "home"},
        {"message box", "section form"},
        {"popup menu", "section form"},
        {"parameter dialog", "section form"},
        {"parameter calendar", "parameter dialog"},
        {"parameter switch", "parameter dialog"},
        {"tree picker", "parameter dialog"},
        {"questionnaire", "home"},
        {"field captions", "questionnaire"},
        {"date sheet", "questionnaire"},
        {"date pick", "questionnaire"},
        {"text sheet", "questionnaire"},
        {"back keys", "questionnaire"},
        {"memo sheet", "home"},
        {"charges", "home"},
        {"image viewer", "home"},
        {"PDF viewer", "home"},
        {"link question", "PDF viewer"},
        {"modal form", "home"},
        {"progress dialog", "modal form"},
        {"stop dialog", "progress dialog"},
        {"final message", "stop dialog"},
        {"certificates", "home"},
        {"password prompt", "certificates"},
        {"own-server sign-in", "home"},
        {"server list", "own-server sign-in"},
        {"sign-in lists", "server list"},
        {"own-server home", "sign-in lists"},
    };
    for (const auto &[step, after] : steps)
        QTest::newRow(step) << QString::fromLatin1(step) << QString::fromLatin1(after);
}

void TestKeyboard::cleanup()
{
    // Runs after every test function and every row, hence the question which function it was. A
    // skipped row does not count as failed, so screens() records those itself.
    if (QTest::currentTestFunction() == QByteArrayLiteral("screens") && QTest::currentTestFailed()) {
        m_broken << QString::fromLatin1(QTest::currentDataTag());
        m_recover = true;
    }
}

void TestKeyboard::recover(const QString &after)
{
    Client &c = *m_client;
    // The hold is let go first: a row that failed among the progress dialogs leaves it on, and the
    // process behind them could then not go on or end.
    c.holdProgress(false);
    c.backTo(after == u"home");
}

void TestKeyboard::screens()
{
    QFETCH(QString, step);
    QFETCH(QString, after);
    if (!after.isEmpty() && m_broken.contains(after)) {
        // Recording the skipped row carries the skip further. If "sign-in" fails, "home" is
        // skipped and recorded, and therefore "notifications" and the others that go on from
        // "home" are skipped as well.
        m_broken << step;
        QSKIP(qPrintable(QStringLiteral("goes on from \"%1\", which did not pass").arg(after)));
    }
    // Reached only by rows that are not skipped, so the flag survives a chain of skipped rows and
    // the first one to run does the recovery, with its own "after" telling where it must start.
    if (m_recover) {
        m_recover = false;
        recover(after);
    }
    Client &c = *m_client;
    // For captions whose tail varies or is long, such as "Уведомления: " with what follows it.
    const auto tabToPrefix = [&c](const QString &prefix) {
        return c.tabTo([prefix](const QString &n) { return n.startsWith(prefix); });
    };

    if (step == u"region list") {
        // The page is there before its list is. Waiting for a button first avoids tabbing through
        // a page that has nothing to reach yet.
        QTRY_VERIFY(c.scope() && c.scope()->findChild<QAbstractButton *>());
        QTRY_VERIFY(c.tabTo(QStringLiteral("Демо-регион")));
        checkScreen(step);
    } else if (step == u"start drawer") {
        QVERIFY(c.tabTo(QStringLiteral("Меню настроек")));
        // Kept as a plain pointer because the page under the drawer stays. Steps whose page may be
        // rebuilt meanwhile use a QPointer instead.
        QWidget *opener = Client::focused();
        c.key(Qt::Key_Space);
        QTRY_VERIFY(c.nav->topOverlay());
        checkScreen(step);
        // The theme chosen with the arrows: the drawer is built anew and
        // focus stays on the chosen segment.
        QVERIFY(c.tabTo(QStringLiteral("Стандартная")));
        c.key(Qt::Key_Right);
        QTRY_COMPARE(c.context.theme().themeType(), ThemeType::light);
        // While the drawer is being rebuilt an old segment with the same name may still exist.
        // Asking for visible and inside the top overlay, besides the name, accepts only the one
        // now on the screen.
        const auto focusedOn = [&c](const QString &name) {
            QWidget *f = Client::focused();
            return f && f->isVisible() && holds(c.nav->topOverlay(), f) && nameOf(f) == name;
        };
        QTRY_VERIFY2(focusedOn(QStringLiteral("Светлая")), qPrintable(describe(Client::focused())));
        // Back to the first theme, which also leaves the client in the colours the next rows start
        // with.
        c.key(Qt::Key_Left);
        QTRY_COMPARE(c.context.theme().themeType(), ThemeType::standart);
        QTRY_VERIFY2(focusedOn(QStringLiteral("Стандартная")), qPrintable(describe(Client::focused())));
        c.key(Qt::Key_Escape);
        QTRY_VERIFY(!c.nav->topOverlay());
        // Compared without a wait on purpose: once the overlay is gone the focus has to be back
        // already, or a key pressed at that moment would go nowhere.
        QCOMPARE(Client::focused(), opener);
    } else if (step == u"sign-in") {
        QVERIFY(c.tabTo(QStringLiteral("Демо-регион")));
        c.key(Qt::Key_Space);
        QTRY_VERIFY(c.tabTo(QStringLiteral("Логин")));
        checkScreen(step);
    } else if (step == u"registration") {
        QVERIFY(tabToPrefix(QStringLiteral("Нет учётной записи?")));
        QWidget *signIn = c.nav->topPage();
        c.key(Qt::Key_Space);
        QTRY_VERIFY(c.nav->topPage() != signIn);
        checkScreen(step);
        QVERIFY(c.tabTo(QStringLiteral("Назад")));
        c.key(Qt::Key_Space);
        QTRY_COMPARE(c.nav->topPage(), signIn);
        QVERIFY(holds(signIn, Client::focused()));
    } else if (step == u"home") {
        // Typed in and sent with Enter from the password field.
        QVERIFY(c.tabTo(QStringLiteral("Логин")));
        QTest::keyClicks(Client::focused(), QStringLiteral("demo"));
        QVERIFY(c.tabTo(QStringLiteral("Пароль")));
        QTest::keyClicks(Client::focused(), QStringLiteral("demo"));
        c.key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(c.nav->topPage()), 10000);
        // Exactly one request: Enter must not send the sign-in twice, once from the field and once
        // from a default button, say.
        QVERIFY(c.server.requestsTo("/mobile~account").size() == 1);
        QTRY_VERIFY(c.tabTo(QStringLiteral("Мои заявления")));
        checkScreen(step);
    } else if (step == u"notifications") {
        QTRY_VERIFY(tabToPrefix(QStringLiteral("Уведомления: ")));
        QWidget *opener = Client::focused();
        // The sheet shows the list it has and asks for a fresh one: checked
        // once that has come.
        QSignalSpy fresh(&c.context.form().notifications(), &FormNotifications::changed);
        // The spy is set up before the key, so the change cannot come and go unseen between
        // opening the sheet and starting to listen.
        c.key(Qt::Key_Space);
        QTRY_VERIFY(c.nav->topOverlay());
        QTRY_VERIFY(fresh.count() > 0);
        QTRY_VERIFY(c.scope()->findChildren<QAbstractButton *>().size() > 1);
        checkScreen(step);
        // Enter on "Удалить": the next notification's "Удалить" takes the focus.
        QTRY_VERIFY(c.context.form().notifications().notifications.size() > 1);
        // At least two were waited for above, since with only one there would be no next row for
        // the focus to go to. With 2 listed, 1 must remain.
        const qsizetype listed = c.context.form().notifications().notifications.size();
        QVERIFY(tabToPrefix(QStringLiteral("Удалить: ")));
        QPointer<QWidget> deleted = Client::focused();
        c.key(Qt::Key_Return);
        QTRY_COMPARE(c.context.form().notifications().notifications.size(), listed - 1);
        // The rows are built anew: once the old ones are gone, focus is on the
        // "Удалить" of the first row, the one now in the deleted row's place.
        const auto onFirstDelete = [&c, listed] {
            const auto deletes = c.scope()->findChildren<QAbstractButton *>(QStringLiteral("notificationDelete"));
            QWidget *f = Client::focused();
            // The count shows that the old rows are gone. With 2 listed, one new row beside two
            // old ones would make 3 buttons, and the first of them could still be an old one. Only
            // at exactly 1 is the first button sure to belong to the new rows.
            return deletes.size() == listed - 1 && f == deletes.value(0) && f->isVisible() &&
                   nameOf(f).startsWith(QStringLiteral("Удалить: "));
        };
        QTRY_VERIFY2(onFirstDelete(), qPrintable(describe(Client::focused())));
        // The guarded pointer has turned null, so the button with the focus cannot be the pressed
        // one kept alive.
        QVERIFY(!deleted);
        // A name of its own, with no entry in expected(): the entry for "notifications" asks for
        // both cards, and one of them has just been deleted.
        checkScreen(QStringLiteral("notifications after a deletion"));
        c.key(Qt::Key_Escape);
        QTRY_VERIFY(!c.nav->topOverlay());
        QCOMPARE(Client::focused(), opener);
    } else if (step == u"home drawer") {
        QVERIFY(c.tabTo(QStringLiteral("Меню")));
        QWidget *opener = Client::focused();
        c.key(Qt::Key_Return);
        QTRY_VERIFY(c.nav->topOverlay());
        checkScreen(step);
        // The theme chosen with the arrows: focus stays on the chosen segment.
        QVERIFY(c.tabTo(QStringLiteral("Стандартная")));
        c.key(Qt::Key_Right);
        QTRY_COMPARE(c.context.theme().themeType(), ThemeType::light);
        const auto focusedOn = [&c](const QString &name) {
            QWidget *f = Client::focused();
            return f && f->isVisible() && holds(c.nav->topOverlay(), f) && nameOf(f) == name;
        };
        QTRY_VERIFY2(focusedOn(QStringLiteral("Светлая")), qPrintable(describe(Client::focused())));
        c.key(Qt::Key_Left);
        QTRY_COMPARE(c.context.theme().themeType(), ThemeType::standart);
        QTRY_VERIFY2(focusedOn(QStringLiteral("Стандартная")), qPrintable(describe(Client::focused())));
        // The drawer then takes the new colours in place: the keyboard stays
        // on the very segment chosen.
        QPointer<QWidget> chosen = Client::focused();
        // A fixed wait, since the thing to show is that nothing more happens. A late rebuild of
        // the drawer would fall into this time.
        QTest::qWait(100);
        // A name alone could not tell a rebuilt segment from the old one. The guarded pointer can:
        // it is null if the segment was replaced.
        QVERIFY(chosen);
        QTRY_VERIFY2(focusedOn(QStringLiteral("Стандартная")), qPrintable(describe(Client::focused())));
        QCOMPARE(Client::focused(), chosen.data());
        checkScreen(QStringLiteral("home drawer after a theme change"));
        c.key(Qt::Key_Escape);
        QTRY_VERIFY(!c.nav->topOverlay());
        QCOMPARE(Client::focused(), opener);
    } else if (step == u"section form") {
        QVERIFY(c.tabTo(QStringLiteral("Мои заявления")));
        c.key(Qt::Key_Space);
        QTRY_VERIFY(qobject_cast<FormSection *>(c.nav->topPage()));
        QTRY_VERIFY_WITH_TIMEOUT(c.tabTo(QStringLiteral("Подать заявление")), 10000);
        checkScreen(step);
    } else if (step == u"message box") {
        // Not closed by Escape: only its buttons answer it.
        QVERIFY(c.tabTo(QStringLiteral("Подать заявление")));
        QWidget *opener = Client::focused();
        c.key(Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<AlertDialog *>(c.nav->topOverlay()));
        auto *box = qobject_cast<AlertDialog *>(c.nav->topOverlay());
        // The focus starts on "Да", so Enter right after opening would confirm. The step has to
        // tab on to "Нет" for the other answer.
        QTRY_COMPARE(Client::focused(), box->button(QStringLiteral("Да")));
        checkScreen(step);
        // Counted before Escape and compared only after "Нет" has been pressed. One more request
        // in all thus proves two things: the answer was sent once, and Escape sent nothing.
        const int resumes = int(c.server.requestsTo("/mobile~project/ResumeRequest").size());
        c.key(Qt::Key_Escape);
        // There is no event to wait for when a key must have no effect, so the box gets a short
        // time in which it could wrongly close.
        QTest::qWait(50);
        QCOMPARE(c.nav->topOverlay(), box);
        QVERIFY(c.tabTo(QStringLiteral("Нет")));
        c.key(Qt::Key_Return);
        QTRY_VERIFY(!c.nav->topOverlay());
        QTRY_COMPARE(int(c.server.requestsTo("/mobile~project/ResumeRequest").size()), resumes + 1);
        // "Нет" goes out as the result 7, and "Ок" in the other boxes of this walk as 1. The body
        // is compared whole, so an added member would fail here too.
        QCOMPARE(c.server.requestsTo("/mobile~project/ResumeRequest").last().body, QByteArray(R"({"Result":"7"})"));
        QTRY_COMPARE(Client::focused(), opener);
    } else if (step == u"popup menu") {
        QVERIFY(c.tabTo(QStringLiteral("...")));
        QWidget *opener = Client::focused();

        c.key(Qt::Key_Space);
        QMenu *menu = c.popup();
        QVERIFY(menu);
        QList<QAccessibleInterface *> tree;
        // Read from the main window and not from the menu, so that the items are found the way an
        // accessibility client comes to them from above.
        collect(QAccessible::queryAccessibleInterface(&c.window), tree);
        QStringList items;
        for (QAccessibleInterface *i : tree)
            if (i->role() == QAccessible::MenuItem)
                items << i->text(QAccessible::Name);
        QVERIFY2(items.contains(QStringLiteral("Распечатать")), qPrintable(items.join(u',')));
        // Sent to the menu itself. key() aims at the application's focus widget, which need not be
        // the menu while a popup is open.
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_COMPARE(Client::focused(), opener);
        // Chosen by keyboard; its answer is a message box that Enter confirms.
        c.key(Qt::Key_Space);
        // Asked for again instead of reusing the pointer: the menu that Escape closed need not be
        // the one that opens now.
        menu = c.popup();
        QVERIFY(menu);
        // A menu just opened by code has no active item, so the first Down goes to the first one.
        // The line after it makes sure of that before Enter chooses.
        QTest::keyClick(menu, Qt::Key_Down);
        QCOMPARE(menu->activeAction()->text(), QStringLiteral("Распечатать"));
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<AlertDialog *>(c.nav->topOverlay()));
        auto *box = qobject_cast<AlertDialog *>(c.nav->topOverlay());
        QTRY_COMPARE(Client::focused(), box->button(QStringLiteral("Ок")));
        checkScreen(QStringLiteral("message box Ок"));
        const int resumes = int(c.server.requestsTo("/mobile~project/ResumeRequest").size());
        c.key(Qt::Key_Return);
        QTRY_VERIFY(!c.nav->topOverlay());
        QTRY_COMPARE(int(c.server.requestsTo("/mobile~project/ResumeRequest").size()), resumes + 1);
        QCOMPARE(c.server.requestsTo("/mobile~project/ResumeRequest").last().body, QByteArray(R"({"Result":"1"})"));
        QTRY_COMPARE(Client::focused(), opener);
    } else if (step == u"parameter dialog") {
        QVERIFY(c.tabTo(QStringLiteral("История")));
        c.key(Qt::Key_Space);
        QTRY_VERIFY(qobject_cast<ParamDialog *>(c.nav->topPage()));
        QTRY_VERIFY_WITH_TIMEOUT(c.tabTo(QStringLiteral("Выбрать")), 10000);
        checkScreen(step);
    } else if (step == u"parameter calendar") {
        QVERIFY(c.tabTo(QStringLiteral("Выбрать дату: Дата с")));
        QWidget *opener = Client::focused();
        c.key(Qt::Key_Space);
        QTRY_VERIFY(c.nav->topOverlay());
        checkScreen(step);
        c.key(Qt::Key_Escape);
        QTRY_VERIFY(!c.nav->topOverlay());
        QCOMPARE(Client::focused(), opener);
    } else if (step == u"parameter switch") {
        // The switch asks the server, which has the dialog reload: the rows
        // are built anew, the keys stay on the switch and Tab goes on from it.
        QVERIFY(c.tabTo(QStringLiteral("Только принятые")));
        auto *page = qobject_cast<ParamDialog *>(c.nav->topPage());
        QVERIFY(page);
        // The label is looked up at each call because the reload builds the rows anew. While there
        // is no label the empty string lets the wait around it go on instead of failing on a null
        // pointer.
        const auto title = [page] {
            auto *label = page->findChild<QLabel *>(QStringLiteral("paramTitle"));
            return label ? label->text() : QString();
        };
        // The dialog starts with the accepted ones, so the first press leads to "все" and the
        // second back to "принятые". The next row then finds the dialog as it was.
        const QString shows[] = {QStringLiteral("Отчёт по заявлениям: все"),
                                 QStringLiteral("Отчёт по заявлениям: принятые")};
        for (const QString &caption : shows) {
            QPointer<QWidget> pressed = Client::focused();
            const qsizetype loads = c.server.requestsTo("/mobile~programs/GetParamDialog").size();
            c.key(Qt::Key_Space);
            QTRY_COMPARE(title(), caption);
            // Checked without a wait after the title has changed: one press has to cause one load,
            // not two.
            QCOMPARE(c.server.requestsTo("/mobile~programs/GetParamDialog").size(), loads + 1);
            QTRY_VERIFY(!pressed);
            QWidget *now = Client::focused();
            // The assignment is inside the condition so that each try looks at the focus afresh.
            // The pointer it leaves behind is the one the lines below go on with.
            QTRY_VERIFY2((now = Client::focused()) && now->isVisible() && holds(page, now) &&
                             nameOf(now) == u"Только принятые",
                         qPrintable(caption + QStringLiteral(": focus on ") + describe(now)));
            // Taken after the rebuild, as the stops of the old rows no longer exist. It must hold
            // a stop after the switch, or there would be nothing to show that Tab goes on from
            // here rather than from the top.
            const QList<QWidget *> stops = keyboard_focus::tabStops(page);
            const qsizetype at = stops.indexOf(now);
            QVERIFY(at >= 0 && at + 1 < stops.size());
            c.key(Qt::Key_Tab);
            QVERIFY2(Client::focused() == stops.at(at + 1), qPrintable(describe(Client::focused())));
            // Puts the focus back on the switch, where the second round of the loop takes it up.
            c.key(Qt::Key_Backtab);
            QCOMPARE(Client::focused(), now);
        }
    } else if (step == u"tree picker") {
        // "Выбрать" answers the server, which asks for a department; the
        // rows are one list, read row by row with the arrows.
        QVERIFY(c.tabTo(QStringLiteral("Выбрать")));
        c.key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<TreeDialog *>(c.nav->topOverlay()), 10000);
        auto *tree = qobject_cast<TreeDialog *>(c.nav->topOverlay());
        QTRY_VERIFY(tree->rows()->rowCount() > 1);
        QTRY_COMPARE(Client::focused(), static_cast<QWidget *>(tree->rows()));
        checkScreen(step);
        // Unfolded through the bus as a screen reader does it: the row says
        // so, read by its own text alone.
        const atspi::Node *group = m_bus->lastTree().find([](const atspi::Node &n) {
            // Several nodes can carry this name; the one that offers the action is the row. The
            // lookup uses the tree that checkScreen() has just had read.
            return n.name == u"Администрация" && n.actions.contains(QStringLiteral("expand"));
        });
        QVERIFY(group);
        // The path is handed over before waitFor() reads the bus again, because the node belongs
        // to the tree of the earlier reading.
        QVERIFY(m_bus->doAction(group->path, QStringLiteral("expand")));
        const auto unfolded = m_bus->waitFor([](const atspi::Node &n) {
            // The name must be unchanged and the node without children, or a screen reader would
            // read the caption a second time from a part of the row.
            return n.role == u"table cell" && n.name == u"Администрация" && n.has(QStringLiteral("expanded")) &&
                   n.children.isEmpty();
        });
        QVERIFY2(unfolded, qPrintable(m_bus->lastTree().dump()));
        c.key(Qt::Key_Escape);
        QTRY_VERIFY(!c.nav->topOverlay());
        // No opener is compared here. It is enough that the focus is on some control of the page,
        // and not on the page itself, from where a person would hear nothing of use.
        QTRY_VERIFY2(holds(c.nav->topPage(), Client::focused()) && Client::focused() != c.nav->topPage(),
                     qPrintable(describe(Client::focused()) + describe(c.nav->topPage())));
    } else if (step == u"questionnaire") {
        // Back from the parameter page and the section to the home screen.
        for (int i = 0; i < 3 && !qobject_cast<Home *>(c.nav->topPage()); ++i) {
            QWidget *page = c.nav->topPage();
            QVERIFY(c.tabTo(QStringLiteral("Назад")));
            c.key(Qt::Key_Space);
            QTRY_VERIFY(c.nav->topPage() != page);
        }
        QTRY_VERIFY(qobject_cast<Home *>(c.nav->topPage()));
        QTRY_VERIFY(c.tabTo(QStringLiteral("Анкета")));
        c.key(Qt::Key_Space);
        QTRY_VERIFY(qobject_cast<FormSection *>(c.nav->topPage()));
        QTRY_VERIFY_WITH_TIMEOUT(c.tabTo(QStringLiteral("Дата рождения")), 10000);
        checkScreen(step);
        // checkScreen() left the focus on the first stop of its own cycle. The order below is
        // measured from the date field, so the walk has to start there.
        QVERIFY(c.tabTo(QStringLiteral("Дата рождения")));
        // Every editor kind is reached, in the order of the rows.
        QStringList names;
        QHash<QString, std::pair<QAccessible::Role, QAccessible::State>> exposed;
        QWidget *first = Client::focused();
        // The body runs before the test, so the starting field is recorded too and meeting it
        // again ends the loop. The limit of 100 names only guards against a cycle that does not
        // come back.
        do {
            QAccessibleInterface *i = QAccessible::queryAccessibleInterface(Client::focused());
            if (i->role() != QAccessible::StaticText) {
                names << nameOf(Client::focused());
                exposed.insert(names.last(), {i->role(), i->state()});
            }
            c.key(Qt::Key_Tab);
        } while (Client::focused() != first && names.size() < 100);
        // Each is exposed as the field it is; the switch says it is checkable.
        const QList<QAccessible::Role> fieldRoles{QAccessible::ComboBox,       QAccessible::SpinBox,
                                                  QAccessible::EditableText,   QAccessible::CheckBox,
                                                  QAccessible::ButtonDropDown, QAccessible::ButtonMenu};
        // "Адрес" is not in this list but in the order check below; its role as a combo box is
        // asked for over the bus by the questionnaire's entry in expected().
        for (const QString &editor :
             {QStringLiteral("Дата рождения"), QStringLiteral("Город"), QStringLiteral("Категория"),
              QStringLiteral("Льгота"), QStringLiteral("На обработку данных"), QStringLiteral("Период"),
              QStringLiteral("Документ"), QStringLiteral("Детей"), QStringLiteral("Комментарий")})
            QVERIFY2(fieldRoles.contains(exposed.value(editor).first),
                     qPrintable(editor + QStringLiteral(": role %1").arg(int(exposed.value(editor).first))));
        QVERIFY(exposed.value(QStringLiteral("На обработку данных")).second.checkable);
        // Each editor is named by the caption beside it.
        const QStringList rows{QStringLiteral("Дата рождения"),
                               QStringLiteral("Город"),
                               QStringLiteral("Категория"),
                               QStringLiteral("Льгота"),
                               QStringLiteral("На обработку данных"),
                               QStringLiteral("Период"),
                               QStringLiteral("Документ"),
                               QStringLiteral("Детей"),
                               QStringLiteral("Комментарий"),
                               QStringLiteral("Адрес")};
        // Starts at -1 so that the first row may stand at index 0. Each further index has to be
        // greater than the one before. A name that was not reached gives -1, which is greater than
        // nothing here, so a missing editor and a wrong order fail on the same line.
        qsizetype at = -1;
        for (const QString &row : rows) {
            const qsizetype next = names.indexOf(row);
            QVERIFY2(next > at, qPrintable(row + QStringLiteral(" in ") + names.join(u',')));
            at = next;
        }
    } else if (step == u"field captions") {
        // A caption beside its field is no stop of its own: one stop a field.
        QVERIFY(c.tabTo(QStringLiteral("Дата рождения")));
        QWidget *first = Client::focused();
        QList<QWidget *> reached;
        do {
            reached << Client::focused();
            c.key(Qt::Key_Tab);
        } while (Client::focused() != first && reached.size() < 100);
        for (const char *caption : {"lblBirth", "lblCity", "lblCategory", "lblBenefit", "lblAgree", "lblPeriod",
                                    "lblDocument", "lblChildren", "lblComment", "lblAddress"}) {
            // The label has to exist and be visible before it is worth saying that Tab did not
            // reach it. A renamed or hidden caption would otherwise pass unnoticed.
            QWidget *label = c.nav->topPage()->findChild<QWidget *>(QLatin1StringView(caption));
            QVERIFY2(label && label->isVisible(), caption);
            QVERIFY2(!reached.contains(label), caption);
        }
    } else if (step == u"date sheet") {
        QVERIFY(c.tabTo(QStringLiteral("Дата рождения")));
        QWidget *opener = Client::focused();
        c.key(Qt::Key_Space);
        QTRY_VERIFY(c.nav->topOverlay());
        checkScreen(step);
        c.key(Qt::Key_Escape);
        QTRY_VERIFY(!c.nav->topOverlay());
        QCOMPARE(Client::focused(), opener);
    } else if (step == u"date pick") {
        // The arrows move a day that shows framed; Enter picks it, and the
        // field shows it before the server has answered.
        auto *field =
            qobject_cast<CustomFormField *>(c.nav->topPage()->findChild<QWidget *>(QStringLiteral("fldBirth")));
        QVERIFY(field);
        QVERIFY(c.tabTo(QStringLiteral("Дата рождения")));
        QCOMPARE(Client::focused(), static_cast<QWidget *>(field));
        c.key(Qt::Key_Space);
        QTRY_VERIFY(qobject_cast<DateSheet *>(c.nav->topOverlay()));
        FieldCalendar *calendar = qobject_cast<DateSheet *>(c.nav->topOverlay())->calendar();
        // The object name is the one QCalendarWidget gives the table of days inside it. The arrows
        // and Enter act on that table, so it is the widget that has to hold the focus.
        auto *days = calendar->findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(days);
        QVERIFY(c.tabTo(QStringLiteral("Календарь")));
        QCOMPARE(Client::focused(), static_cast<QWidget *>(days));
        const QDate from = calendar->selectedDate();
        // The next day in the same month, so that the day left stays where it was.
        const bool back = from.day() > 1;
        // From the 14th the step goes to the 13th with Left, from the 1st to the 2nd with Right.
        // Either way the month shown stays, and the cell that was left can be photographed in the
        // same place.
        const QDate to = from.addDays(back ? -1 : 1);
        const QRect left = days->visualRect(days->currentIndex());
        const QImage marked = days->viewport()->grab(left).toImage();
        c.key(back ? Qt::Key_Left : Qt::Key_Right);
        QCOMPARE(calendar->selectedDate(), to);
        QVERIFY(days->visualRect(days->currentIndex()) != left);
        const QImage plain = days->viewport()->grab(left).toImage();
        QCOMPARE(plain.size(), marked.size());
        // The same cell is compared framed and unframed, and the pixels that differ by a contrast
        // of 3 or more are counted. A cell of 50 by 40 needs at least 90 of them, half its
        // outline, so a faint tint over the whole cell does not pass.
        int standsOut = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (keyboard_focus::contrastRatio(marked.pixelColor(x, y), plain.pixelColor(x, y)) >= 3.0)
                    ++standsOut;
        // At least a line around the cell.
        QVERIFY2(standsOut >= left.width() + left.height(),
                 qPrintable(QStringLiteral("%1 pixels of the framed day stand out").arg(standsOut)));

        // The server's answer to the pick is held back a while.
        const FakeServer::Handler events = c.server.handlerFor("GET", "/mobile~forms/ElementEvent");
        // The original handler is copied into the lambda and still gives the answer. Only requests
        // about this one field are delayed, so other traffic of the form runs as usual.
        c.server.on("GET", "/mobile~forms/ElementEvent", [events](const RecordedRequest &r) {
            FakeReply reply = events(r);
            if (r.query.startsWith("Name=fldBirth"))
                reply.delayMs = 4000;
            return reply;
        });
        const auto picks = [&c] {
            qsizetype n = 0;
            for (const RecordedRequest &r : c.server.requestsTo("/mobile~forms/ElementEvent"))
                n += r.query.startsWith("Name=fldBirth") ? 1 : 0;
            return n;
        };
        const qsizetype before = picks();
        c.key(Qt::Key_Return);
        QTRY_COMPARE(picks(), before + 1);
        // The limit of 2 seconds is below the 4 the answer is held back. If the field shows the
        // new date in time, and the client still counts as loading, the date cannot have come from
        // the server.
        QTRY_VERIFY_WITH_TIMEOUT(c.context.load().isBlocked() && field->shownText() == sheetDateText(to), 2000);
        // Put back as soon as the proof is made, so that later rows get their answers undelayed.
        c.server.on("GET", "/mobile~forms/ElementEvent", events);
        QTRY_VERIFY_WITH_TIMEOUT(!c.context.load().isBlocked(), 15000);
        QTRY_VERIFY(!c.nav->topOverlay());
        // Asked a second time, now that the answer is in: it must not have set the field back to
        // the old date.
        QCOMPARE(field->shownText(), sheetDateText(to));
        QTRY_VERIFY2(Client::focused() == field, qPrintable(describe(Client::focused())));
    } else if (step == u"text sheet") {
        // Escape is the sheet's back arrow: nothing stored, nothing sent.
        QVERIFY(c.tabTo(QStringLiteral("Комментарий")));
        QPointer<QWidget> opener = Client::focused();
        // Counts requests to any address, so that nothing at all may go out while the sheet is
        // open, not just no new value for this field.
        const qsizetype sent = c.server.requests().size();
        c.key(Qt::Key_Return);
        QTRY_VERIFY(c.nav->topOverlay());
        QVERIFY(qobject_cast<QPlainTextEdit *>(Client::focused()));
        // Typed before the screen is checked, because the entry for this sheet expects "draft" as
        // the text on the bus.
        QTest::keyClicks(Client::focused(), QStringLiteral("draft"));
        checkScreen(step);
        c.key(Qt::Key_Escape);
        QTRY_VERIFY(!c.nav->topOverlay());
        QTRY_VERIFY2(opener && Client::focused() == opener, qPrintable(describe(Client::focused())));
        QCOMPARE(c.context.form().fields().editorValues.value(QStringLiteral("fldComment")), QString());
        QCOMPARE(c.server.requests().size(), sent);
    } else if (step == u"back keys") {
        // Alt+Left and Escape are the back arrow of a page while nothing covers it.
        auto *form = qobject_cast<FormSection *>(c.nav->topPage());
        QVERIFY(form);
        QVERIFY(c.tabTo(QStringLiteral("Дата рождения")));
        c.key(Qt::Key_Space);
        QTRY_VERIFY(c.nav->topOverlay());
        Overlay *sheet = c.nav->topOverlay();
        c.key(Qt::Key_Left, Qt::AltModifier);
        // With a sheet open, Alt+Left must neither close the sheet nor change the page beneath it.
        // Both are compared, as going back under an open sheet would be easy to miss.
        QCOMPARE(c.nav->topOverlay(), sheet);
        QCOMPARE(c.nav->topPage(), static_cast<QWidget *>(form));
        c.key(Qt::Key_Escape);
        QTRY_VERIFY(!c.nav->topOverlay());
        QCOMPARE(c.nav->topPage(), static_cast<QWidget *>(form));
        c.key(Qt::Key_Left, Qt::AltModifier);
        QTRY_VERIFY(qobject_cast<Home *>(c.nav->topPage()));
        // Alt+Left has left the questionnaire, so it is opened once more to try Escape on an
        // uncovered page.
        QVERIFY(c.section(QStringLiteral("Анкета")));
        QTRY_VERIFY_WITH_TIMEOUT(c.tabTo(QStringLiteral("Дата рождения")), 10000);
        c.key(Qt::Key_Escape);
        QTRY_VERIFY(qobject_cast<Home *>(c.nav->topPage()));
        QTRY_VERIFY(holds(c.nav->topPage(), Client::focused()));
    } else if (step == u"memo sheet") {
        // A memo's sheet sends its text only by "Выбрать"; Escape closes it.
        QVERIFY(c.section(QStringLiteral("Элементы")));
        QTRY_VERIFY_WITH_TIMEOUT(c.tabTo(QStringLiteral("Заметка")), 10000);
        // The section itself over the bus (its Tab cycle is the memo's way in).
        checkBus(QStringLiteral("elements"), {});
        QPointer<QWidget> opener = Client::focused();
        const qsizetype sent = c.server.requests().size();
        c.key(Qt::Key_Return);
        QTRY_VERIFY(c.nav->topOverlay());
        QTRY_VERIFY(qobject_cast<QPlainTextEdit *>(Client::focused()));
        checkScreen(step);
        c.key(Qt::Key_Escape);
        QTRY_VERIFY(!c.nav->topOverlay());
        QTRY_VERIFY2(opener && Client::focused() == opener, qPrintable(describe(Client::focused())));
        QCOMPARE(c.server.requests().size(), sent);
    } else if (step == u"charges") {
        // A page of labels and one button, read over the bus in its visual order.
        QVERIFY(c.section(QStringLiteral("Начисления")));
        QTRY_VERIFY_WITH_TIMEOUT(c.tabTo(QStringLiteral("Оплатить")), 10000);
        checkScreen(step);
    } else if (step == u"image viewer" || step == u"PDF viewer") {
        // The image row leaves its section open and the PDF row goes on in it. After a recovery
        // the home screen is on top instead, and the section is then opened here.
        if (!c.nav->topPage()->findChild<QWidget *>(QStringLiteral("btnPdf")))
            QVERIFY(c.section(QStringLiteral("Файлы")));
        const QString button = step == u"image viewer" ? QStringLiteral("Схема участка (картинка)")
                                                       : QStringLiteral("Акт сверки (PDF)");
        QTRY_VERIFY_WITH_TIMEOUT(c.tabTo(button), 10000);
        QPointer<QWidget> opener = Client::focused();
        QWidget *section = c.nav->topPage();
        c.key(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(c.nav->topPage() != section, 10000);
        // The arrow being reachable is the sign that the viewer is ready to be checked.
        QTRY_VERIFY(c.tabTo(QStringLiteral("Назад")));
        checkScreen(step);
        QVERIFY(c.tabTo(QStringLiteral("Назад")));
        c.key(Qt::Key_Space);
        QTRY_COMPARE(c.nav->topPage(), section);
        QTRY_VERIFY2(opener && Client::focused() == opener, qPrintable(describe(Client::focused())));
    } else if (step == u"link question") {
        // Escape answers no: nothing is opened.
        QTRY_VERIFY(c.tabTo(QStringLiteral("Сайт организации")));
        QPointer<QWidget> opener = Client::focused();
        c.key(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AlertDialog *>(c.nav->topOverlay()), 10000);
        auto *box = qobject_cast<AlertDialog *>(c.nav->topOverlay());
        // Asks only that one of the box's push buttons has the focus, without settling which.
        QTRY_VERIFY(holds(box, Client::focused()) && qobject_cast<QPushButton *>(Client::focused()));
        checkScreen(step);
        c.key(Qt::Key_Escape);
        QTRY_VERIFY(!c.nav->topOverlay());
        QTRY_VERIFY2(opener && Client::focused() == opener, qPrintable(describe(Client::focused())));
    } else if (step == u"modal form") {
        QVERIFY(c.section(QStringLiteral("Мои заявления")));
        QTRY_VERIFY_WITH_TIMEOUT(c.tabTo(QStringLiteral("Подать заявление")), 10000);
        c.key(Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<AlertDialog *>(c.nav->topOverlay()));
        QTRY_VERIFY(Client::focused() ==
                    qobject_cast<AlertDialog *>(c.nav->topOverlay())->button(QStringLiteral("Да")));
        c.key(Qt::Key_Return);
        QTRY_VERIFY(!c.nav->topOverlay());
        // The server's next form ("Шаг 2 из 3") in place of the one whose
        // button was pressed: focus goes to the control nearest to where that
        // button was, not to the next stop of the window.
        const auto fill = [&c] { return c.nav->topPage()->findChild<QWidget *>(QStringLiteral("btnFill")); };
        // The button is looked up at each try, since the form that holds it replaces the earlier
        // one at a moment the test does not know.
        QTRY_VERIFY_WITH_TIMEOUT(fill() && fill()->isVisible(), 10000);
        QTRY_VERIFY2(Client::focused() == fill(), qPrintable(describe(Client::focused())));
        QCOMPARE(nameOf(Client::focused()), QStringLiteral("Открыть анкету"));
        QTRY_VERIFY_WITH_TIMEOUT(c.tabTo(QStringLiteral("Открыть анкету")), 10000);
        QWidget *section = c.nav->topPage();
        c.key(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(c.nav->topPage() != section, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(c.tabTo(QStringLiteral("Отправить")), 10000);
        checkScreen(step);
    } else if (step == u"progress dialog") {
        // The progress is held at its first step while the dialogs are walked.
        QVERIFY(c.tabTo(QStringLiteral("Отправить")));
        c.key(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(c.nav->screenKeys().dialogOpen(), 10000);
        // Switched on only once the dialog counts as open, so what opens it still comes from the
        // server's own handler and just the steps after it are held.
        c.holdProgress(true);
        QTRY_VERIFY(c.nav->topOverlay());
        QTRY_VERIFY(c.tabTo(QStringLiteral("Отмена")));
        checkScreen(step);
    } else if (step == u"stop dialog") {
        // Not closed by Escape; "Нет" leaves the process running.
        QVERIFY(c.tabTo(QStringLiteral("Отмена")));
        QWidget *progress = c.nav->topOverlay();
        // Guarded, because the button belongs to a dialog that goes on running under the question.
        // If it were replaced meanwhile, the check below would fail cleanly rather than compare
        // with a dead pointer.
        QPointer<QWidget> opener = Client::focused();
        c.key(Qt::Key_Space);
        QTRY_VERIFY(c.nav->topOverlay() != progress);
        auto *box = qobject_cast<AlertDialog *>(c.nav->topOverlay());
        QVERIFY(box);
        QTRY_COMPARE(Client::focused(), box->button(QStringLiteral("Да")));
        checkScreen(step);
        c.key(Qt::Key_Escape);
        QTest::qWait(50);
        QCOMPARE(c.nav->topOverlay(), box);
        QVERIFY(c.tabTo(QStringLiteral("Нет")));
        c.key(Qt::Key_Return);
        // Waits for the very same progress dialog to be on top again: a new one in its place would
        // mean that the process had been started anew. The hold stays on for the next row.
        QTRY_COMPARE(c.nav->topOverlay(), progress);
        QTRY_VERIFY2(opener && Client::focused() == opener, qPrintable(describe(Client::focused())));
    } else if (step == u"final message") {
        // From here on the waiting request is answered by the server's own handler again, and the
        // remaining steps run through to the last message.
        c.holdProgress(false);
        // The button "Ок" tells this box from the question with "Да" and "Нет". The long limit
        // covers all the steps the server still has to send.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AlertDialog *>(c.nav->topOverlay()) &&
                                     qobject_cast<AlertDialog *>(c.nav->topOverlay())->button(QStringLiteral("Ок")),
                                 15000);
        auto *box = qobject_cast<AlertDialog *>(c.nav->topOverlay());
        QTRY_COMPARE(Client::focused(), box->button(QStringLiteral("Ок")));
        checkScreen(step);
        const int resumes = int(c.server.requestsTo("/mobile~project/ResumeRequest").size());
        c.key(Qt::Key_Return);
        QTRY_VERIFY(!c.nav->topOverlay());
        QTRY_COMPARE(int(c.server.requestsTo("/mobile~project/ResumeRequest").size()), resumes + 1);
        QCOMPARE(c.server.requestsTo("/mobile~project/ResumeRequest").last().body, QByteArray(R"({"Result":"1"})"));
        QTRY_VERIFY(holds(c.nav->topPage(), Client::focused()));
        // The section reloads its form.
        QTRY_VERIFY_WITH_TIMEOUT(c.tabTo(QStringLiteral("Подать заявление")), 10000);
    } else if (step == u"certificates") {
        QVERIFY(c.home());
        QVERIFY(c.tabTo(QStringLiteral("Меню")));
        c.key(Qt::Key_Space);
        QTRY_VERIFY(c.nav->topOverlay());
        QVERIFY(c.tabTo(QStringLiteral("Мои сертификаты")));
        QWidget *homePage = c.nav->topPage();
        c.key(Qt::Key_Space);
        // Both are waited for: the new page may be on top while the drawer is still closing over
        // it, and tabbing would then stay inside the drawer.
        QTRY_VERIFY_WITH_TIMEOUT(c.nav->topPage() != homePage && !c.nav->topOverlay(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(c.tabTo([](const QString &n) { return n.startsWith(QStringLiteral("Добавить")); }),
                                 10000);
        checkScreen(step);
    } else if (step == u"password prompt") {
        // The file is the picker's answer; the prompt comes before it is read.
        HomeWidget::setFilePicker(
            [](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/nonexistent/key.pfx"); });
        QVERIFY(c.tabTo([](const QString &n) { return n.startsWith(QStringLiteral("Добавить")); }));
        QPointer<QWidget> opener = Client::focused();
        c.key(Qt::Key_Space);
        QTRY_VERIFY(c.nav->topOverlay());
        QTRY_VERIFY(qobject_cast<QLineEdit *>(Client::focused()));
        checkScreen(step);
        c.key(Qt::Key_Escape);
        QTRY_VERIFY(!c.nav->topOverlay());
        QTRY_VERIFY2(opener && Client::focused() == opener, qPrintable(describe(Client::focused())));
        // Confirmed by its button, reached by Tab (Enter in the field does
        // not confirm it): the file is then read, and it is not there.
        c.key(Qt::Key_Space);
        QTRY_VERIFY(c.nav->topOverlay());
        // Guarded, because confirming may destroy the prompt, and the comparisons below have to
        // work in both cases.
        QPointer<Overlay> prompt = c.nav->topOverlay();
        // The focus has to be in the new prompt. Being on some line edit would not be enough, as
        // text typed into another one would go unnoticed.
        QTRY_VERIFY(qobject_cast<QLineEdit *>(Client::focused()) && holds(prompt, Client::focused()));
        QTest::keyClicks(Client::focused(), QStringLiteral("secret"));
        c.key(Qt::Key_Return);
        QCOMPARE(c.nav->topOverlay(), prompt.data());
        QVERIFY(c.tabTo(QStringLiteral("Подтвердить")));
        c.key(Qt::Key_Space);
        // Waits for the error dialog by its object name, after the prompt has stopped being the
        // top overlay. The path given by the picker does not exist, so reading it must end in this
        // dialog.
        QTRY_VERIFY_WITH_TIMEOUT(c.nav->topOverlay() && c.nav->topOverlay() != prompt &&
                                     c.nav->topOverlay()->objectName() == u"quorvitErrorDialog",
                                 10000);
        // Either the prompt is destroyed or it is at least no longer among the open overlays. It
        // must not wait underneath the error.
        QVERIFY(!prompt || !c.nav->overlays().contains(prompt));
        QVERIFY(c.tabTo(QStringLiteral("Ок")));
        c.key(Qt::Key_Space);
        QTRY_VERIFY(!c.nav->topOverlay());
        QTRY_VERIFY2(opener && Client::focused() == opener, qPrintable(describe(Client::focused())));
        // The picker is set on the class and outlives the page, so it is emptied again for
        // whatever opens the certificates later.
        HomeWidget::setFilePicker({});
    } else if (step == u"own-server sign-in") {
        // Signed out from the home screen's menu; the region list, reached
        // from the sign-in, leads to the own-server sign-in.
        QVERIFY(c.home());
        QVERIFY(c.tabTo(QStringLiteral("Меню")));
        c.key(Qt::Key_Space);
        QTRY_VERIFY(c.nav->topOverlay());
        QVERIFY(c.tabTo(QStringLiteral("Выйти")));
        c.key(Qt::Key_Space);
        // One page left means that signing out has cleared the stack rather than put the sign-in
        // on top of the old pages.
        QTRY_VERIFY_WITH_TIMEOUT(!c.nav->topOverlay() && c.nav->pageCount() == 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tabToPrefix(QStringLiteral("Поменять регион")), 10000);
        QWidget *signIn = c.nav->topPage();
        c.key(Qt::Key_Space);
        QTRY_VERIFY(c.nav->topPage() != signIn);
        QTRY_VERIFY_WITH_TIMEOUT(c.tabTo(QStringLiteral("Демо-Ворна")), 10000);
        c.key(Qt::Key_Space);
        // The sign-in may be the top page or lie inside it, so both are tried.
        const auto vorna = [&c] {
            QWidget *top = c.nav->topPage();
            return qobject_cast<VornaAuth *>(top) || top->findChild<VornaAuth *>();
        };
        QTRY_VERIFY_WITH_TIMEOUT(vorna() && c.tabTo(QStringLiteral("Логин")), 10000);
        checkScreen(step);
    } else if (step == u"server list") {
        // "Добавить новый сервер" leads into the form's first field; Enter
        // in the address saves the server; the row chosen is the sign-in's server.
        QVERIFY(tabToPrefix(QStringLiteral("Введите параметры для подключения")));
        QWidget *signIn = c.nav->topPage();
        c.key(Qt::Key_Space);
        QTRY_VERIFY(qobject_cast<ServerAddres *>(c.nav->topPage()));
        auto *servers = qobject_cast<ServerAddres *>(c.nav->topPage());
        QTRY_VERIFY(c.tabTo(QStringLiteral("Добавить новый сервер")));
        checkScreen(step);
        QVERIFY(c.tabTo(QStringLiteral("Добавить новый сервер")));
        c.key(Qt::Key_Space);
        // No Tab is pressed in between: opening the form has to put the focus into its first field
        // by itself.
        QTRY_VERIFY2(qobject_cast<SigninField *>(Client::focused()) && Client::focused()->isVisible() &&
                         nameOf(Client::focused()) == u"Название сервера",
                     qPrintable(describe(Client::focused())));
        QTest::keyClicks(Client::focused(), QStringLiteral("demo-server"));
        c.key(Qt::Key_Tab);
        QCOMPARE(nameOf(Client::focused()), QStringLiteral("Адрес сервера, без 'http'"));
        // Host and port without the scheme, which is what the caption of the field asks for.
        const QString host = QUrl(c.server.baseUrl()).authority();
        QTest::keyClicks(Client::focused(), host);
        const qsizetype listed = c.context.authorization().listRegion.size();
        c.key(Qt::Key_Return);
        QTRY_VERIFY(!servers->addFormShown());
        // One more than before, and compared at the end of the list: the server is added once,
        // behind the regions that were already there.
        QCOMPARE(c.context.authorization().listRegion.size(), listed + 1);
        QCOMPARE(c.context.authorization().listRegion.last().name, QStringLiteral("demo-server"));
        QCOMPARE(c.context.authorization().listRegion.last().host, host);
        const qsizetype configs = c.server.requestsTo("/mobile~project/getconfiglist").size();
        // The accessible name of a row is the server's name and its address on two lines, so the
        // address can be told apart by ear as well.
        QTRY_VERIFY(c.tabTo(QStringLiteral("demo-server\n") + host));
        c.key(Qt::Key_Space);
        QTRY_COMPARE(c.nav->topPage(), signIn);
        // Choosing the server has the sign-in ask it for its configurations, and once only.
        QTRY_COMPARE(c.server.requestsTo("/mobile~project/getconfiglist").size(), configs + 1);
        QTRY_VERIFY(!c.context.authorization().configList.isEmpty());
    } else if (step == u"sign-in lists") {
        // The lists are asked for once each time their field is reached by
        // Tab, as a tap asks; Down and Alt+Down open them.
        const auto asked = [&c](const QByteArray &path) { return c.server.requestsTo(path); };
        const QByteArray users = "/mobile~project/getuserlist";
        const QByteArray places = "/mobile~project/getworkplacelist";
        // Counts are taken first and compared as differences, because earlier rows may have asked
        // for the same lists.
        const qsizetype usersBefore = asked(users).size();
        const qsizetype placesBefore = asked(places).size();
        // The focused widget is the line edit, while the options belong to the field around it.
        // Anything else gives an empty list, which lets the waits below simply go on.
        const auto optionsOf = [](QWidget *field) {
            auto *box = field ? qobject_cast<CompletionField *>(field->parentWidget()) : nullptr;
            return box ? box->shownOptions() : QStringList();
        };
        QVERIFY(c.tabTo(QStringLiteral("Конфигурация")));
        QWidget *config = Client::focused();
        c.key(Qt::Key_Down);
        QTRY_COMPARE(optionsOf(config), QStringList({QStringLiteral("Демо"), QStringLiteral("Бухгалтерия")}));
        // The first Down only opened the list. This one moves to the first option, and Enter takes
        // it.
        c.key(Qt::Key_Down);
        c.key(Qt::Key_Return);
        QCOMPARE(qobject_cast<QLineEdit *>(config)->text(), QStringLiteral("Демо"));
        // The choice moves on to "Логин", which asks for its list.
        QTRY_COMPARE(nameOf(Client::focused()), QStringLiteral("Логин"));
        QWidget *login = Client::focused();
        QTRY_COMPARE(asked(users).size(), usersBefore + 1);
        // The configuration chosen just before has to be in the question: the escapes are "Демо"
        // in UTF-8, percent-encoded.
        QCOMPARE(asked(users).last().query, QByteArray("ConfigName=%D0%94%D0%B5%D0%BC%D0%BE"));
        QTRY_VERIFY(!c.context.authorization().userList.isEmpty());
        c.key(Qt::Key_Down, Qt::AltModifier);
        QTRY_COMPARE(optionsOf(login), QStringList({QStringLiteral("Иванов"), QStringLiteral("Петров")}));
        // Two steps down in an open list reach the second option, "Петров". One would have taken
        // "Иванов".
        c.key(Qt::Key_Down);
        c.key(Qt::Key_Down);
        c.key(Qt::Key_Return);
        QCOMPARE(qobject_cast<QLineEdit *>(login)->text(), QStringLiteral("Петров"));
        QTRY_COMPARE(nameOf(Client::focused()), QStringLiteral("Пароль"));
        QVERIFY(c.tabTo(QStringLiteral("Рабочее место")));
        QWidget *place = Client::focused();
        QTRY_COMPARE(asked(places).size(), placesBefore + 1);
        // The list of places depends on both earlier choices, so the query has to carry the
        // configuration and the user.
        QCOMPARE(asked(places).last().query,
                 QByteArray("ConfigName=%D0%94%D0%B5%D0%BC%D0%BE&UserName=%D0%9F%D0%B5%D1%82%D1%80%D0%BE%D0%B2"));
        QTRY_VERIFY(!c.context.authorization().workplaceList.isEmpty());
        c.key(Qt::Key_Down);
        QTRY_COMPARE(optionsOf(place), QStringList({QStringLiteral("ЛКмоб"), QStringLiteral("Офис")}));
        // Reached again: asked again, once.
        c.key(Qt::Key_Backtab);
        // The focus really has to leave the field, since it is the arrival by Tab that asks for
        // the list again.
        QTRY_VERIFY(Client::focused() != place);
        QVERIFY(c.tabTo(QStringLiteral("Рабочее место")));
        QTRY_COMPARE(asked(places).size(), placesBefore + 2);
        c.key(Qt::Key_Down, Qt::AltModifier);
        QTRY_COMPARE(optionsOf(place), QStringList({QStringLiteral("ЛКмоб"), QStringLiteral("Офис")}));
        c.key(Qt::Key_Down);
        c.key(Qt::Key_Down);
        c.key(Qt::Key_Return);
        QCOMPARE(qobject_cast<QLineEdit *>(place)->text(), QStringLiteral("Офис"));
        // The closing counts show that opening a list with the keys and choosing from it asked for
        // nothing more: users once, places twice, one for each time its field was reached.
        QCOMPARE(asked(users).size(), usersBefore + 1);
        QCOMPARE(asked(places).size(), placesBefore + 2);
    } else if (step == u"own-server home") {
        // Signed in with Enter from the password; the walk ends on the
        // certificates page, as the region road's part of it did.
        QVERIFY(c.tabTo(QStringLiteral("Пароль")));
        QTest::keyClicks(Client::focused(), QStringLiteral("demo"));
        const qsizetype entered = c.server.requestsTo("/mobile~project/enter").size();
        c.key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Home *>(c.nav->topPage()), 10000);
        // One request again for one Enter. Its body, compared next, has to hold the choices made
        // in the previous row: the configuration, the second user and the second place.
        QCOMPARE(c.server.requestsTo("/mobile~project/enter").size(), entered + 1);
        QCOMPARE(c.server.requestsTo("/mobile~project/enter").last().body,
                 QStringLiteral(R"({"ConfigName":"Демо","username":"Петров","password":"demo","workplace":"Офис"})")
                     .toUtf8());
        QTRY_VERIFY(c.tabTo(QStringLiteral("Меню")));
        c.key(Qt::Key_Space);
        QTRY_VERIFY(c.nav->topOverlay());
        QVERIFY(c.tabTo(QStringLiteral("Мои сертификаты")));
        QWidget *homePage = c.nav->topPage();
        c.key(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(c.nav->topPage() != homePage && !c.nav->topOverlay(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(tabToPrefix(QStringLiteral("Добавить")), 10000);
    }
}

void TestKeyboard::focusMarkStandsOut_data()
{
    QTest::addColumn<int>("theme");
    QTest::newRow("standart") << int(ThemeType::standart);
    QTest::newRow("light") << int(ThemeType::light);
    QTest::newRow("dark") << int(ThemeType::dark);
}

// The mark around the focused element differs from what lies there
// unfocused by at least 3 : 1 on its whole outer line.
void TestKeyboard::focusMarkStandsOut()
{
    QFETCH(int, theme);
    Client &c = *m_client;
    // On home, whatever page the walk ended on.
    c.backTo(true);
    c.context.theme().changeTheme(ThemeType(theme));
    // The theme counts as applied when the window's palette has the new background. A picture
    // taken earlier could mix the colours of two themes.
    QTRY_COMPARE(c.window.palette().color(QPalette::Window), c.context.theme().backgroundColor());
    QWidget *page = c.nav->topPage();
    QVERIFY(qobject_cast<Home *>(page));
    const QList<QWidget *> stops = keyboard_focus::tabStops(page);
    QVERIFY(!stops.isEmpty());
    FocusRing *mark = c.nav->focusRing();
    for (QWidget *w : stops) {
        w->setFocus(Qt::TabFocusReason);
        // The mark is drawn only around what is in view, so an element further down is scrolled
        // into sight first.
        keyboard_focus::ensureVisible(w);
        c.key(Qt::Key_Shift); // the keyboard is in use
        QTRY_VERIFY(mark->isVisible());
        // Lets pending moves and repaints happen before the picture is taken, as the mark may
        // still have to follow the new focus.
        QCoreApplication::processEvents();
        const QImage focusedShot = c.window.grab().toImage();
        // Where it is drawn: around the part of the element in view.
        const QRect ring(mark->mapTo(&c.window, QPoint(0, 0)), mark->size());
        const int m = FocusRing::kOuter + FocusRing::kInner;
        // The mark's area without its two lines, that is, the place of the element itself. It has
        // to overlap the widget just focused, or the mark would still be around an earlier one and
        // prove nothing about this one.
        const QRect box = ring.adjusted(m, m, -m, -m);
        QVERIFY2(box.intersects(QRect(w->mapTo(&c.window, QPoint(0, 0)), w->size())), qPrintable(describe(w)));
        // Only the mark is hidden and the focus stays, so the two pictures differ by the mark and
        // not by how the element itself shows its focus.
        mark->hide();
        const QImage plainShot = c.window.grab().toImage();
        // Across the mark (outer and inner line) at each point of its outline,
        // at least one pixel stands out from what lay there.
        int band = 0, weak = 0;
        QString firstWeak;
        // Takes one point of the outline and goes inward over both lines, keeping the best
        // contrast found. The start value of 1 is the lowest ratio there is, that of equal
        // colours. One line that stands out is enough, so a light and a dark line together can
        // serve on any background.
        const auto across = [&](auto pixelAt) {
            double best = 1;
            for (int d = 0; d < m; ++d) {
                const QPoint p = pixelAt(d);
                best =
                    std::max(best, keyboard_focus::contrastRatio(focusedShot.pixelColor(p), plainShot.pixelColor(p)));
            }
            ++band;
            // The count goes up only when the first condition holds, and the text is made at the
            // first weak point alone, to show where to look.
            if (best < 3.0 && weak++ == 0)
                firstWeak =
                    QStringLiteral(" (first at %1,%2: %3 over %4)")
                        .arg(pixelAt(0).x())
                        .arg(pixelAt(0).y())
                        .arg(focusedShot.pixelColor(pixelAt(0)).name(), plainShot.pixelColor(pixelAt(0)).name());
        };
        for (int x = ring.left(); x <= ring.right(); ++x) {
            across([&](int d) { return QPoint(x, ring.top() + d); });
            across([&](int d) { return QPoint(x, ring.bottom() - d); });
        }
        for (int y = ring.top() + m; y <= ring.bottom() - m; ++y) {
            across([&](int d) { return QPoint(ring.left() + d, y); });
            across([&](int d) { return QPoint(ring.right() - d, y); });
        }
        // The pictures are saved before the check below, which leaves the function. One pair per
        // theme is written, for the first element that fails.
        if (weak > 0) {
            focusedShot.save(QStringLiteral(LK_TEST_ARTIFACTS_DIR "/focus_mark_%1_marked.png").arg(theme));
            plainShot.save(QStringLiteral(LK_TEST_ARTIFACTS_DIR "/focus_mark_%1_plain.png").arg(theme));
        }
        // A mark without any outline point would have no weak one either, so the count of points
        // is asked for as well.
        QVERIFY2(band > 0 && weak == 0,
                 qPrintable(describe(w) + QStringLiteral(": %1 of %2 points below 3:1").arg(weak).arg(band) +
                            firstWeak));
    }
    c.context.theme().changeTheme(ThemeType::standart);
}

void TestKeyboard::windowFitsTheScreen_data()
{
    QTest::addColumn<int>("available");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("height");
    // With 1040 free and 30 for the frame there are 1010 left, more than enough for the full 720.
    QTest::newRow("room") << 1040 << 30 << 720;
    // The limit itself: 750 less 30 is exactly 720, so nothing is taken away yet.
    QTest::newRow("just room") << 750 << 30 << 720;
    // 728 less 30 leaves 698, below the full height and above the least, so the window takes just
    // that.
    QTest::newRow("laptop with a panel") << 728 << 30 << 698;
    // Only 356 are free, but the least height wins and the window gets 360, slightly more than
    // there is room for.
    QTest::newRow("200 % of 768") << 356 << 0 << 360;
    QTest::newRow("no frame") << 600 << 0 << 600;
    // A frame of -1 stands for one not known and must not be subtracted as a number, or the result
    // would be 601.
    QTest::newRow("frame unknown") << 600 << -1 << 600;
    // With nothing known of the screen the height must not fall to the least value: the full 720
    // is kept.
    QTest::newRow("no screen") << 0 << 0 << 720;
}

// The window takes the screen's free height when 720 does not fit, never
// less than 360; the offscreen screen has room for 410 x 720, and the pages
// of the walk scroll to every element they hold.
void TestKeyboard::windowFitsTheScreen()
{
    QFETCH(int, available);
    QFETCH(int, frame);
    QFETCH(int, height);
    QCOMPARE(MainWindow::fittedHeight(available, frame), height);
    // Checks the window the whole run was made with, so the rows of the table cannot pass while
    // the real window has another size.
    QCOMPARE(m_client->window.size(), QSize(410, 720));
}

LK_ATSPI_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
