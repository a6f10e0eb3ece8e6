// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "params/params_fixture.h"
#include "section/param_dialog.h"
#include "support/test_env.h"

// Where the parameter dialog's answer buttons stand in the 410 x 720 window.
class TestParamDialogLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void buttonsReachable_data();
    void buttonsReachable();
};

void TestParamDialogLook::buttonsReachable_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("two parameters") << 2;
    QTest::newRow("eight parameters, as the demo's report") << 8;
    QTest::newRow("twenty parameters") << 20;
}

void TestParamDialogLook::buttonsReachable()
{
    QFETCH(int, rows);
    ParamsFixture f;
    QList<QJsonObject> items;
    for (int i = 0; i < rows; ++i)
        items << param(QString::number(i + 1), i % 2 ? "2" : "0", "", "Параметр " + QString::number(i + 1));
    f.remote.queue("/mobile~programs/GetParamDialog", dialogReply(items));
    f.run(commandReply("ExecuteParamDialog", {{"Path", "p/1"}, {"RequestID", "R1"}}));
    auto *page = qobject_cast<ParamDialog *>(f.nav.topPage());
    QVERIFY(page);
    QTRY_VERIFY(page->chooseButton() && page->chooseButton()->isVisible());
    QTRY_VERIFY(page->chooseButton()->height() > 0);
    auto *scroll = page->findChild<QScrollArea *>("paramScroll");
    QVERIFY(scroll);
    QWidget *viewport = scroll->viewport();
    QTRY_VERIFY(scroll->widget()->height() >= viewport->height());
    // The buttons close the rows inside the scrolled body: when the rows fit
    // they show at once; else scrolling to the end brings them in whole,
    // with the row's gap of 20 below them.
    const bool fits = scroll->verticalScrollBar()->maximum() == 0;
    if (!fits)
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCOMPARE(fits, rows <= 2);
    QCoreApplication::processEvents();
    const QRect row = page->chooseButton()->parentWidget()->geometry();
    for (QPushButton *b : {page->chooseButton(), page->cancelButton()}) {
        const QRect at(b->mapTo(viewport, QPoint(0, 0)), b->size());
        QVERIFY2(viewport->rect().contains(at), qPrintable(b->text()));
        QVERIFY2(viewport->height() - at.bottom() - 1 >= 20 || fits, qPrintable(b->text()));
        // Spread 1 : 3 : 1 : 3 : 1 over the row.
        QVERIFY2(std::abs(b->width() - row.width() / 3) <= 2, qPrintable(b->text()));
    }
    QVERIFY(std::abs(page->chooseButton()->x() - row.width() / 9) <= 2);
    QVERIFY(std::abs(page->cancelButton()->x() - row.width() * 5 / 9) <= 2);
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
}

QTEST_MAIN(TestParamDialogLook)
#include "tst_param_dialog_look.moc"
