// A row list given new keys changes only the rows whose keys changed: kept
// rows keep their measured heights, the row at the top stays where it stood
// (or the next row that stays takes its place), the current row follows its
// key, and only a list with no row kept starts over.
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include "form_widgets/form_field_widget/row_list_view.h"
#include "support/test_env.h"

using namespace Qt::StringLiterals;

namespace {
QStringList letters(const QString &from, const QString &to)
{
    QStringList out;
    for (QChar c = from.at(0); c <= to.at(0); c = QChar(c.unicode() + 1))
        out << QString(c);
    return out;
}

struct Fixture {
    RowListView view;
    QSet<QString> measured; // keys measured since the last clear

    Fixture()
    {
        RowListView::Delegate d;
        d.height = [this](int row, int) {
            const QString key = view.keyAt(row);
            measured.insert(key);
            return 30 + int(key.at(0).unicode() % 3) * 10;
        };
        d.paint = [](QPainter &, int, const QRect &, const RowListView::RowState &) {};
        d.button = [](int, const QRect &) { return QRect(); };
        d.text = [this](int row) { return view.keyAt(row); };
        d.buttonText = [](int) { return QString(); };
        view.setDelegate(std::move(d));
        view.setSpacing(10);
        view.setMargins(QMargins(0, 10, 0, 10));
        view.resize(300, 400);
        view.show();
    }
    int rowOf(const QString &key) const
    {
        for (int i = 0; i < view.rowCount(); ++i)
            if (view.keyAt(i) == key)
                return i;
        return -1;
    }
    // Where the row's top stands in the viewport.
    int viewportTop(const QString &key) const { return view.rowRect(rowOf(key)).top(); }
    QStringList keys() const
    {
        QStringList out;
        for (int i = 0; i < view.rowCount(); ++i)
            out << view.keyAt(i);
        return out;
    }
};
} // namespace

class TestRowListView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void setKeys_data();
    void setKeys();
    void repeatedKeysAreRowsOfTheirOwn();
};

void TestRowListView::setKeys_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("top");     // the row scrolled to the top
    QTest::addColumn<int>("offset");      // how far into it the view starts
    QTest::addColumn<QString>("current"); // the keyboard's row
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("topAfter"); // the row that must stand where `top` stood
    QTest::addColumn<int>("topAfterY");    // its viewport top afterwards; INT_MIN: as `top` stood
    QTest::addColumn<QString>("currentAfter");
    QTest::addColumn<int>("resets");

    const QStringList az = letters(u"a"_s, u"z"_s);
    const int asBefore = INT_MIN;
    QTest::newRow("rows inserted above the top")
        << az << u"k"_s << 7 << u"m"_s << (QStringList{u"new1"_s, u"new2"_s} + az) << u"k"_s << asBefore << u"m"_s << 0;
    QTest::newRow("rows removed above the top")
        << az << u"k"_s << 7 << u"m"_s << az.mid(4) << u"k"_s << asBefore << u"m"_s << 0;
    QTest::newRow("the top row removed: the next row that stays takes its place")
        << az << u"k"_s << 7 << u"m"_s << (az.mid(0, 10) + az.mid(12)) << u"m"_s << 0 << u"m"_s << 0;
    QTest::newRow("the current row removed")
        << az << u"k"_s << 0 << u"m"_s << (az.mid(0, 12) + az.mid(13)) << u"k"_s << asBefore << QString() << 0;
    QTest::newRow("order reversed: every row kept")
        << az << u"k"_s << 7 << u"m"_s << QStringList(az.crbegin(), az.crend()) << u"k"_s << asBefore << u"m"_s << 0;
    QTest::newRow("same keys: nothing changes")
        << az << u"k"_s << 7 << u"m"_s << az << u"k"_s << asBefore << u"m"_s << 0;
    QTest::newRow("every row replaced: a reset") << letters(u"a"_s, u"m"_s) << u"d"_s << 3 << u"e"_s
                                                 << letters(u"n"_s, u"z"_s) << QString() << 0 << QString() << 1;
}

void TestRowListView::setKeys()
{
    QFETCH(QStringList, before);
    QFETCH(QString, top);
    QFETCH(int, offset);
    QFETCH(QString, current);
    QFETCH(QStringList, after);
    QFETCH(QString, topAfter);
    QFETCH(int, topAfterY);
    QFETCH(QString, currentAfter);
    QFETCH(int, resets);

    Fixture f;
    f.view.setKeys(before);
    QTRY_VERIFY_WITH_TIMEOUT(!f.view.measuring(), 5000);
    QCOMPARE(f.keys(), before);
    QScrollBar *bar = f.view.verticalScrollBar();
    bar->setValue(bar->value() + f.viewportTop(top) + offset);
    const int topY = f.viewportTop(top);
    QCOMPARE(topY, -offset);
    f.view.setCurrentRow(f.rowOf(current));
    f.measured.clear();

    f.view.setKeys(after);
    QCOMPARE(f.keys(), after);
    QCOMPARE(f.view.resetCount(), resets);
    QCOMPARE(f.view.keyAt(f.view.currentRow()), currentAfter);
    if (!topAfter.isEmpty())
        QCOMPARE(f.viewportTop(topAfter), topAfterY == INT_MIN ? topY : topAfterY);

    // Kept rows keep their heights: only new rows are measured.
    QTRY_VERIFY_WITH_TIMEOUT(!f.view.measuring(), 5000);
    const QSet<QString> added =
        QSet<QString>(after.cbegin(), after.cend()) - QSet<QString>(before.cbegin(), before.cend());
    QCOMPARE(f.measured, added);
    // Every row stands below the last, a spacing apart.
    for (int i = 1; i < f.view.rowCount(); ++i)
        QCOMPARE(f.view.rowRect(i).top(), f.view.rowRect(i - 1).bottom() + 1 + 10);
}

void TestRowListView::repeatedKeysAreRowsOfTheirOwn()
{
    Fixture f;
    f.view.setKeys({u"a"_s, u"b"_s, u"a"_s, u"a"_s});
    QCOMPARE(f.keys(), (QStringList{u"a"_s, u"b"_s, u"a"_s, u"a"_s}));
    f.view.setCurrentRow(3);
    // One repeat gone: the rows are matched by their order among the repeats.
    f.view.setKeys({u"a"_s, u"a"_s, u"b"_s});
    QCOMPARE(f.keys(), (QStringList{u"a"_s, u"a"_s, u"b"_s}));
    QCOMPARE(f.view.currentRow(), -1);
    QCOMPARE(f.view.resetCount(), 0);
}

QTEST_MAIN(TestRowListView)
#include "tst_row_list_view.moc"
