/*
 * Tests the busy flag and its scoped holder, the filtering of option and item lists by a search
 * text, and the context that hands out the shared models. Each test builds its own models, so no
 * state passes from one to the next. Signal spies check that a change is announced, and the
 * expected counts are part of the contract.
 */
#include <QSignalSpy>
#include <QTest>

#include "models/app_context.h"
#include "models/image_button_model.h"
#include "models/image_model.h"
#include "models/load_model.h"
#include "support/test_env.h"


class TestSmallModels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }

    void busyFlagNotifiesEveryTime();
    void overlappingExchangesKeepTheFlagUntilTheLast();
    void busyHoldEndsItsWaitOnce();
    void sharedThroughTheContext();
    // QTest joins this slot to filterOptions() by name and runs that test once per row, so the two
    // must be renamed together.
    void filterOptions_data();
    void filterOptions();
    void filterItems();
    void listsAreSharedNotCopied();
};

void TestSmallModels::busyFlagNotifiesEveryTime()
{
    LoadModel load;
    QSignalSpy changed(&load, &LoadModel::changed);
    QVERIFY(!load.isBlocked());
    // An end without a start is still announced, but the flag stays false.
    load.unblocked();
    QCOMPARE(changed.count(), 1);
    QVERIFY(!load.isBlocked());
    load.blocked();
    load.blocked();
    // One signal from the unmatched end and two from the starts: the second start is announced
    // although the flag was already true.
    QCOMPARE(changed.count(), 3);
    QVERIFY(load.isBlocked());
    load.unblocked();
    QVERIFY(load.isBlocked());
    QCOMPARE(changed.count(), 4);
    load.unblocked();
    QVERIFY(!load.isBlocked());
    QCOMPARE(changed.count(), 5);
}

void TestSmallModels::overlappingExchangesKeepTheFlagUntilTheLast()
{
    LoadModel load;
    load.blocked();   // first exchange
    load.blocked();   // second exchange
    load.unblocked(); // the first one ends
    QVERIFY(load.isBlocked());
    load.unblocked(); // the second one ends
    QVERIFY(!load.isBlocked());
    // An end too many does not take a later exchange's wait.
    load.unblocked();
    // If the surplus end were counted as -1, this start would only reach 0 and the flag would read
    // false.
    load.blocked();
    QVERIFY(load.isBlocked());
    load.unblocked();
    QVERIFY(!load.isBlocked());
}

// A hold ends its one wait once, by release() or when it goes, and not
// after its model has gone.
void TestSmallModels::busyHoldEndsItsWaitOnce()
{
    LoadModel load;
    {
        BusyHold first(&load);
        BusyHold second(&load);
        QCOMPARE(load.waits(), 2);
        first.release();
        // A repeated release must do nothing. If it ended another wait, it would take the one of
        // second and the count would be 0, not 1.
        first.release();
        QCOMPARE(load.waits(), 1);
        // Moving hands the wait over without starting or ending one. The emptied second must then
        // end nothing when it is destroyed, so the block closes with exactly 0 waits.
        BusyHold moved = std::move(second);
        QCOMPARE(load.waits(), 1);
        QVERIFY(moved.held() && !second.held());
    }
    QCOMPARE(load.waits(), 0);
    QVERIFY(!load.isBlocked());
    // The model is on the heap so that it can be destroyed before its hold.
    auto gone = std::make_unique<LoadModel>();
    BusyHold late(gone.get());
    gone.reset();
    late.release();
    QVERIFY(!late.held());
}

void TestSmallModels::sharedThroughTheContext()
{
    AppContext context;
    context.load().blocked();
    QVERIFY(context.load().isBlocked());
    // The addresses are compared: two calls must give the same object, not merely equal ones.
    QCOMPARE(&context.image(), &context.image());
    QCOMPARE(&context.imageButton(), &context.imageButton());
}

void TestSmallModels::filterOptions_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("shown");
    const QStringList all{QStringLiteral("Москва"), QStringLiteral("мурманск"), QStringLiteral("Омск"),
                          QStringLiteral("Berlin"), QStringLiteral("МОСКОВСКАЯ область")};
    QTest::newRow("empty: whole list in order") << "" << all;
    QTest::newRow("capitals find small letters") << "МУР" << QStringList{QStringLiteral("мурманск")};
    QTest::newRow("small letters find capitals")
        << "моск" << QStringList{QStringLiteral("Москва"), QStringLiteral("МОСКОВСКАЯ область")};
    QTest::newRow("inside the word, source order")
        << "ск"
        << QStringList{QStringLiteral("Москва"), QStringLiteral("мурманск"), QStringLiteral("Омск"),
                       QStringLiteral("МОСКОВСКАЯ область")};
    QTest::newRow("latin") << "LIN" << QStringList{QStringLiteral("Berlin")};
    QTest::newRow("nothing") << "xyz" << QStringList{};
    // The blank is not trimmed to an empty search, so only the entry with a space inside it is
    // found.
    QTest::newRow("blank is a text too") << " " << QStringList{QStringLiteral("МОСКОВСКАЯ область")};
}

void TestSmallModels::filterOptions()
{
    QFETCH(QString, search);
    QFETCH(QStringList, shown);
    // Must stay equal to the list in filterOptions_data(), from which the expected rows are taken.
    const QStringList all{QStringLiteral("Москва"), QStringLiteral("мурманск"), QStringLiteral("Омск"),
                          QStringLiteral("Berlin"), QStringLiteral("МОСКОВСКАЯ область")};
    ImageButtonModel m;
    m.setOptions(all);
    // Attached after setOptions(), so that only the signal of the filter call is counted.
    QSignalSpy changed(&m, &ImageButtonModel::changed);
    m.filterOptions(all, search);
    QCOMPARE(m.options(), shown);
    QCOMPARE(changed.count(), 1);
    // Clearing the search brings back the whole source list.
    m.filterOptions(all, QString());
    QCOMPARE(m.options(), all);
}

void TestSmallModels::filterItems()
{
    // Ё lies outside the А to Я block in Unicode, so case folding by a fixed offset over that
    // block would miss this pair.
    const QList<ItemNumber> all{{QStringLiteral("1"), QStringLiteral("Ёлка")},
                                {QStringLiteral("2"), QStringLiteral("ёж")},
                                {QStringLiteral("3"), QStringLiteral("Дом")}};
    ImageButtonModel m;
    QSignalSpy changed(&m, &ImageButtonModel::changed);
    m.filterItems(all, QStringLiteral("Ё"));
    QCOMPARE(m.items(), (QList<ItemNumber>{all[0], all[1]}));
    // The text is compared, not the id.
    m.filterItems(all, QStringLiteral("3"));
    // "3" is the id of the last item, so a search in the ids would have found one.
    QVERIFY(m.items().isEmpty());
    m.filterItems(all, QString());
    QCOMPARE(m.items(), all);
    QCOMPARE(changed.count(), 3);
}

void TestSmallModels::listsAreSharedNotCopied()
{
    QStringList pickList{QStringLiteral("а"), QStringLiteral("б")};
    ImageButtonModel m;
    m.setOptions(pickList);
    QSignalSpy changed(&m, &ImageButtonModel::changed);
    m.notify();
    QCOMPARE(changed.count(), 1);
    // Equal addresses mean that both lists still share one buffer. A non-const access to pickList
    // would detach it and break this check.
    QCOMPARE(m.options().constData(), pickList.constData());
    m.filterOptions(pickList, QString());
    // A list rebuilt entry by entry would have equal texts but another buffer, and would fail
    // here.
    QCOMPARE(m.options().constData(), pickList.constData());
}

QTEST_MAIN(TestSmallModels)
#include "tst_small_models.moc"
