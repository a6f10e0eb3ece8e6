// The area that shows a widget list: a list of many widgets comes in with
// those in view shown and the others over the next turns of the event loop,
// and no widget of it is left hidden, whatever happens to the host meanwhile.

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include "form_widgets/widget_list.h"

namespace {

constexpr int kRowHeight = 24;

// A list of plain labels one under the other, each focusable, as a form's.
WidgetListPtr labelList(int count)
{
    WidgetListPtr list = newWidgetList();
    for (int i = 0; i < count; ++i) {
        auto *label = new QLabel(QStringLiteral("Строка %1").arg(i));
        label->setObjectName(QStringLiteral("l%1").arg(i));
        label->setFocusPolicy(Qt::TabFocus);
        label->setGeometry(10, i * kRowHeight, 380, 20);
        list->append(label);
    }
    return list;
}

// The sheet's widgets in stacking order and in the focus chain.
QStringList stackingOf(QWidget *sheet)
{
    QStringList names;
    for (QObject *o : sheet->children())
        names << o->objectName();
    return names;
}

QStringList focusChainOf(QWidget *sheet)
{
    QStringList names;
    for (QWidget *w = sheet->nextInFocusChain(); w != sheet && sheet->isAncestorOf(w); w = w->nextInFocusChain())
        names << w->objectName();
    return names;
}

int hiddenOf(const WidgetList &list)
{
    int hidden = 0;
    for (QWidget *w : list.widgets())
        hidden += w->isHidden() ? 1 : 0;
    return hidden;
}

// Turns the event loop one turn at a time until the widget shows; false
// when it has not after many turns.
bool turnUntilShown(const QWidget *widget)
{
    for (int turn = 0; turn < 100; ++turn) {
        if (widget->isVisible())
            return true;
        QCoreApplication::processEvents();
    }
    return widget->isVisible();
}

// A window of a phone's size with a host as tall as the list, shown.
struct Page {
    QWidget window;
    WidgetListHost *host;
    explicit Page(int rows) : host(new WidgetListHost(&window))
    {
        window.resize(410, 720);
        host->setGeometry(0, 0, 410, rows * kRowHeight);
        window.show();
    }
};

} // namespace

class TestWidgetListHost : public QObject {
    Q_OBJECT
private slots:
    void bigListShowsOverTurns_data();
    void bigListShowsOverTurns();
    void shownListStaysUntilTheNextIsIn();
    void heldBackWidgetsFollowTheList_data();
    void heldBackWidgetsFollowTheList();
    void replacedBigListLeavesTheViewAtOnce_data();
    void replacedBigListLeavesTheViewAtOnce();
};

void TestWidgetListHost::bigListShowsOverTurns_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("a form's few widgets") << 300 << true;
    QTest::newRow("thousands") << 3000 << false;
}

// What is in view shows as the list comes in (at once for a few widgets, a
// turn or two later for thousands); the rest shows over the next turns, and
// then the stacking and the focus chain are the list's own.
void TestWidgetListHost::bigListShowsOverTurns()
{
    QFETCH(int, rows);
    QFETCH(bool, atOnce);
    Page page(rows);
    const WidgetListPtr list = labelList(rows);
    QWidget *sheet = list->sheet();
    const QStringList stacking = stackingOf(sheet);
    const QStringList focusChain = focusChainOf(sheet);
    QCOMPARE(focusChain.size(), rows);

    page.host->setList(list);
    QCOMPARE(page.host->isAncestorOf(sheet), atOnce);
    QVERIFY(turnUntilShown(list->at(0)));
    QVERIFY(page.host->isAncestorOf(sheet));
    const int inView = 720 / kRowHeight;
    for (int i = 0; i < inView; ++i)
        QVERIFY2(list->at(i)->isVisible(), qPrintable(list->at(i)->objectName()));
    QCOMPARE(list->at(rows - 1)->isVisible(), atOnce);

    QTRY_COMPARE(hiddenOf(*list), 0);
    for (QWidget *w : list->widgets())
        QVERIFY(w->isVisible() && w->updatesEnabled());
    QCOMPARE(stackingOf(sheet), stacking);
    QCOMPARE(focusChainOf(sheet), focusChain);
}

// A big list taking the host's place: the list shown before stays on screen
// until the new one's first widgets show, and then goes.
void TestWidgetListHost::shownListStaysUntilTheNextIsIn()
{
    const int rows = 3000;
    Page page(rows);
    const WidgetListPtr before = labelList(10);
    page.host->setList(before);
    QVERIFY(before->at(0)->isVisible());
    const WidgetListPtr next = labelList(rows);
    page.host->setList(next);
    QVERIFY(before->at(0)->isVisible());
    QVERIFY(!next->at(0)->isVisible());
    for (int turn = 0; turn < 100 && !next->at(0)->isVisible(); ++turn) {
        QVERIFY(before->at(0)->isVisible());
        QCoreApplication::processEvents();
    }
    QVERIFY(next->at(0)->isVisible());
    QVERIFY(!before->at(0)->isVisible());
    QVERIFY(!before->sheet()->parentWidget());
    QTRY_COMPARE(hiddenOf(*next), 0);
}

void TestWidgetListHost::heldBackWidgetsFollowTheList_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("another list set") << QStringLiteral("replaced");
    QTest::newRow("the host goes") << QStringLiteral("host deleted");
    QTest::newRow("another host takes it") << QStringLiteral("taken");
}

// The list outlives what happens to the host before all of its widgets have
// shown: wherever its sheet goes, every widget of it shows there.
void TestWidgetListHost::heldBackWidgetsFollowTheList()
{
    QFETCH(QString, then);
    const int rows = 3000;
    auto page = std::make_unique<Page>(rows);
    const WidgetListPtr list = labelList(rows);
    page->host->setList(list);
    QVERIFY(hiddenOf(*list) > 0);

    Page other(rows);
    if (then == u"replaced") {
        page->host->setList(labelList(1));
        QVERIFY(!list->sheet()->parentWidget());
    } else if (then == u"host deleted") {
        page.reset();
        QVERIFY(!list->sheet()->parentWidget());
    } else {
        other.host->setList(list);
    }
    QTRY_COMPARE(hiddenOf(*list), 0);
    if (then == u"taken")
        QTRY_VERIFY(page->host->isAncestorOf(list->sheet()) || other.host->isAncestorOf(list->sheet()));
    // A later page shows it whole.
    other.host->setList(list);
    QTRY_VERIFY(list->at(rows - 1)->isVisible());
}

void TestWidgetListHost::replacedBigListLeavesTheViewAtOnce_data()
{
    QTest::addColumn<QString>("holder");
    QTest::newRow("kept elsewhere") << QStringLiteral("kept");
    QTest::newRow("let go before it is replaced") << QStringLiteral("before");
    QTest::newRow("let go after it is replaced") << QStringLiteral("after");
}

// A big list shown whole and replaced by a small one leaves the view in that
// step, its widgets all there; one kept elsewhere is parked whole, one held
// nowhere else is deleted over the next turns.
void TestWidgetListHost::replacedBigListLeavesTheViewAtOnce()
{
    QFETCH(QString, holder);
    const int rows = 3000;
    Page page(rows);
    WidgetListPtr shown = labelList(rows);
    page.host->setList(shown);
    QTRY_COMPARE(hiddenOf(*shown), 0);
    std::vector<QPointer<QWidget>> widgets;
    for (QWidget *w : shown->widgets())
        widgets.emplace_back(w);
    const QPointer<QWidget> sheet = shown->sheet();
    const auto count = [&](bool visibleOnly) {
        return std::count_if(widgets.begin(), widgets.end(),
                             [&](const QPointer<QWidget> &w) { return w && (!visibleOnly || w->isVisible()); });
    };

    if (holder == u"before")
        shown.reset();
    const WidgetListPtr next = labelList(1);
    page.host->setList(next);
    if (holder == u"after")
        shown.reset();
    QVERIFY(next->at(0)->isVisible());
    QVERIFY(sheet && !sheet->isVisible());
    QCOMPARE(count(true), 0);
    QCOMPARE(count(false), rows);

    if (holder == u"kept") {
        QTRY_VERIFY(!sheet->parentWidget());
        QCOMPARE(count(false), rows);
        Page other(rows);
        other.host->setList(shown);
        QTRY_COMPARE(hiddenOf(*shown), 0);
        QCOMPARE(count(true), rows);
    } else {
        QTRY_COMPARE(count(false), 0);
        QTRY_VERIFY(!sheet);
    }
    QVERIFY(next->at(0)->isVisible());
}

QTEST_MAIN(TestWidgetListHost)
#include "tst_widget_list_host.moc"
