// NFC: the read loop that sends tag texts to the server, the write, and the
// developer's test sheet, over the in-memory tag reader. The real reader
// (QtNfcTags over QNearFieldManager) is not run: this machine has no NFC
// hardware, and without it the platform only answers "not available".

// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "engine_fixture.h"
#include "form_widgets/file_screens.h"
#include "form_widgets/form_field_widget/nfc_dialog.h"
#include "ui/keyboard_focus.h"
#include "ui/navigator.h"

namespace {

// The path alone: a request's query string is recorded apart from it, so the tag texts are
// compared through query.
const QByteArray kNfcSend = "/mobile~forms/NfcSend";

// Puts the in-memory reader in the session's place for the platform's reader before any command
// runs. A test then works in steps: run() handles a server command, pollsWaiting() waits until the
// read loop or the write is suspended in a poll, and tags->present() ends that poll with a tag, a
// time-out or a failure.
struct NfcFixture : EngineFixture {
    // Shared with the session, so the polls the session starts are counted here and end with what
    // the test presents.
    std::shared_ptr<MemoryNfcTags> tags = std::make_shared<MemoryNfcTags>();
    QStringList dialogs; // "title: text" of the plain dialogs

    NfcFixture()
    {
        installFileScreens(&app);
        model().session().platform.nfc = tags;
        QObject::connect(&model().session(), &FormSession::messageRequested, &app,
                         [this](const QString &title, const QString &text, QObject *) {
                             dialogs << title + QStringLiteral(": ") + text;
                         });
    }
    // A read loop still waiting when the test ends holds the reader and its
    // own frames: end it as the platform would, with a failed poll.
    ~NfcFixture()
    {
        // The flag comes down before the poll ends: while it is up, an ended poll may be followed
        // by a new one, as after a time-out.
        model().devices().nfcScanning = false;
        // Each round ends a poll and lets the events run, so that the resumed coroutine can
        // unwind. Ten rounds at most: a loop that kept polling would otherwise hang the teardown.
        for (int i = 0; i < 10 && tags->waitingPolls() > 0; ++i) {
            tags->present(MemoryNfcTags::Presented{NfcFailure{NfcFailure::Kind::Platform, {}, {}}, {}, {}, {}});
            QCoreApplication::processEvents();
        }
    }
    void run(const QByteArray &json)
    {
        // A QVERIFY here would only return from run(), and the test would go on without its
        // command; qFatal stops the program.
        auto d = decodeReply(json);
        if (!d)
            qFatal("reply not decoded");
        // Returns when the command is handled, not when the tag work it started is over: the tests
        // find the poll still waiting after this call.
        QCoro::waitFor(model().tokenEvent(d.value(), navigator->topPage()));
    }
    bool pollsWaiting(int n)
    {
        // The count is exact, not a minimum, and events are processed while waiting, up to 5
        // seconds.
        return QTest::qWaitFor([&] { return tags->waitingPolls() == n; }, 5000);
    }
};

// A tag read without a failure, with a fixed type and the id 04A1B2, which the keyboard test
// expects to hear again. An empty list gives a tag that was read but holds no records.
MemoryNfcTags::Presented tagWith(QList<NfcRecord> records)
{
    return MemoryNfcTags::Presented{{}, NfcTag{QStringLiteral("NfcTagType2"), QStringLiteral("04A1B2")}, records, {}};
}

} // namespace

// Each test builds its own fixture, so no reader state or flag passes from one to the next. The
// tests up to write() go through the server's commands InitScanNFC, StopScanNFC and WriteNFC; the
// testSheet ones press the buttons of NfcKitWidget, which gets the reader directly.
class TestNfc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void tagTextSent_data();
    void tagTextSent();
    void timeoutRestartsWhileScanning();
    void stopEndsAtTheNextTimeout();
    void tagAfterStopIsNotSent();
    void oneReadLoopAtATime();
    void tagWithoutRecordsEndsReading();
    void notAvailable();
    void write_data();
    void write();
    void testSheetReads();
    void testSheetWritesEmptyText();
    void testSheetWithoutReader();
    void testSheetKeyboardAndReader();
};

void TestNfc::tagTextSent_data()
{
    QTest::addColumn<QList<NfcRecord>>("records");
    QTest::addColumn<QList<QByteArray>>("queries");
    // Left as they are, "&" would start another parameter and "#" would cut the rest off as a
    // fragment, so they must go as %26 and %23.
    QTest::newRow("& and #") << QList<NfcRecord>{{true, QStringLiteral("a&b#c")}}
                             << QList<QByteArray>{"Text=a%26b%23c"};
    QTest::newRow("russian and spaces") << QList<NfcRecord>{{true, QString::fromUtf8("Склад 1")}}
                                        << QList<QByteArray>{"Text=%D0%A1%D0%BA%D0%BB%D0%B0%D0%B4%201"};
    // A text record whose text is missing still makes a request, with an empty value.
    QTest::newRow("no text") << QList<NfcRecord>{{true, std::nullopt}} << QList<QByteArray>{"Text="};
    // One request for each text record, in the tag's order; the record that is not text is passed
    // over, so three records make two requests.
    QTest::newRow("two text records, one other")
        << QList<NfcRecord>{{true, QStringLiteral("one")}, {false, std::nullopt}, {true, QStringLiteral("two")}}
        << QList<QByteArray>{"Text=one", "Text=two"};
}

void TestNfc::tagTextSent()
{
    QFETCH(QList<NfcRecord>, records);
    QFETCH(QList<QByteArray>, queries);
    NfcFixture f;
    f.run(commandReply("InitScanNFC", {{"RequestID", "N1"}}));
    QVERIFY(f.model().devices().nfcScanning);
    // The command is answered before any tag is presented: the empty Result says that scanning
    // began, and the texts follow in requests of their own.
    QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
    QCOMPARE(f.remote.to("/mobile~project/ResumeRequest").first().body, QByteArray(R"({"Result":""})"));
    QVERIFY(f.pollsWaiting(1));
    f.tags->present(tagWith(records));
    QVERIFY(f.remote.waitFor(kNfcSend, int(queries.size())));
    const auto sent = f.remote.to(kNfcSend);
    QCOMPARE(sent.size(), queries.size());
    for (int i = 0; i < sent.size(); ++i) {
        QCOMPARE(sent[i].method, QByteArray("GET"));
        QCOMPARE(sent[i].query, queries[i]);
        QCOMPARE(ownHeaders(sent[i]), (QList<QByteArray>{"licguid", "content-type", "veskwebsrv"}));
        // The command's RequestID went with its answer above; a tag text is no second answer to
        // it.
        QVERIFY(!sent[i].hasHeader("RequestID"));
        QVERIFY(!sent[i].hasHeader("ZHT"));
    }
    // One new 20-second poll after the tag, however many records it had.
    QVERIFY(f.pollsWaiting(1));
    QCOMPARE(f.tags->pollTimeouts, (QList<int>{20000, 20000}));
    // Lowering the flag does not wake the poll that waits. The time-out ends it, and with the flag
    // down no other poll follows.
    f.model().devices().nfcScanning = false;
    f.tags->present(MemoryNfcTags::timeout());
    QTRY_VERIFY(!f.model().devices().nfcReading());
}

void TestNfc::timeoutRestartsWhileScanning()
{
    NfcFixture f;
    f.run(commandReply("InitScanNFC", {{"RequestID", "N1"}}));
    QVERIFY(f.pollsWaiting(1));
    f.tags->present(MemoryNfcTags::timeout());
    // One waiting poll does not tell which poll it is; two recorded time-outs show that a second
    // one was started.
    QTRY_COMPARE(f.tags->pollTimeouts.size(), 2);
    QVERIFY(f.pollsWaiting(1));
    QVERIFY(f.model().devices().nfcReading());
    f.tags->present(MemoryNfcTags::textTag(QStringLiteral("after")));
    QVERIFY(f.remote.waitFor(kNfcSend));
    QCOMPARE(f.remote.to(kNfcSend).first().query, QByteArray("Text=after"));
    QVERIFY(f.dialogs.isEmpty());
}

// Two states are told apart: nfcScanning is what the server asked for and falls at once with
// StopScanNFC, while nfcReading() stays true until the loop has left its last poll.
void TestNfc::stopEndsAtTheNextTimeout()
{
    NfcFixture f;
    f.run(commandReply("InitScanNFC", {{"RequestID", "N1"}}));
    QVERIFY(f.pollsWaiting(1));
    f.run(commandReply("StopScanNFC", {{"RequestID", "N2"}}));
    QVERIFY(!f.model().devices().nfcScanning);
    // The poll that runs is not cut short.
    QVERIFY(f.model().devices().nfcReading());
    f.tags->present(MemoryNfcTags::timeout());
    QTRY_VERIFY(!f.model().devices().nfcReading());
    QCOMPARE(f.tags->pollTimeouts.size(), 1);
    QVERIFY(f.dialogs.isEmpty());
}

void TestNfc::tagAfterStopIsNotSent()
{
    NfcFixture f;
    f.run(commandReply("InitScanNFC", {{"RequestID", "N1"}}));
    QVERIFY(f.pollsWaiting(1));
    f.run(commandReply("StopScanNFC", {{"RequestID", "N2"}}));
    f.tags->present(MemoryNfcTags::textTag(QStringLiteral("late")));
    // A tag leads to a new poll even with scanning off; it is the time-out after it that ends the
    // loop. So two polls are started here, against one in stopEndsAtTheNextTimeout.
    QTRY_COMPARE(f.tags->pollTimeouts.size(), 2);
    QVERIFY(f.logged.contains(QStringLiteral("NFC: scanning is off, the tag text is not sent")));
    f.tags->present(MemoryNfcTags::timeout());
    QTRY_VERIFY(!f.model().devices().nfcReading());
    QCOMPARE(f.loggedRequests("NfcSend"), 0);
    QVERIFY(f.remote.to(kNfcSend).isEmpty());
}

// A second InitScanNFC joins the loop that already runs. Two loops would leave two polls waiting,
// and more than the two polls expected here: one before the tag and one after it.
void TestNfc::oneReadLoopAtATime()
{
    NfcFixture f;
    f.run(commandReply("InitScanNFC", {{"RequestID", "N1"}}));
    f.run(commandReply("InitScanNFC", {{"RequestID", "N2"}}));
    QVERIFY(f.pollsWaiting(1));
    f.tags->present(MemoryNfcTags::textTag(QStringLiteral("once")));
    QVERIFY(f.remote.waitFor(kNfcSend));
    QVERIFY(f.pollsWaiting(1));
    QCOMPARE(f.remote.to(kNfcSend).size(), 1);
    QCOMPARE(f.tags->pollTimeouts.size(), 2);
}

// An empty tag ends the loop with no StopScanNFC and no second poll, unlike a tag that has a
// record without text, which is sent and followed by a new poll.
void TestNfc::tagWithoutRecordsEndsReading()
{
    NfcFixture f;
    f.run(commandReply("InitScanNFC", {{"RequestID", "N1"}}));
    QVERIFY(f.pollsWaiting(1));
    f.tags->present(tagWith({}));
    QTRY_VERIFY(!f.model().devices().nfcReading());
    QCOMPARE(f.tags->pollTimeouts.size(), 1);
}

void TestNfc::notAvailable()
{
    NfcFixture f;
    f.tags->available = false;
    f.run(commandReply("InitScanNFC", {{"RequestID", "N1"}}));
    QTRY_COMPARE(f.dialogs, QStringList{QString::fromUtf8("Ошибка: NFC не включен или не доступен")});
    QVERIFY(!f.model().devices().nfcReading());
    f.run(commandReply("WriteNFC", {{"RequestID", "N2"}, {"Text", "x"}}));
    // Both dialogs have the same text, so the count is awaited first; last() alone would already
    // match the first dialog.
    QTRY_COMPARE(f.dialogs.size(), 2);
    QCOMPARE(f.dialogs.last(), QString::fromUtf8("Ошибка: NFC не включен или не доступен"));
    QVERIFY(f.tags->pollTimeouts.isEmpty());
}

void TestNfc::write_data()
{
    QTest::addColumn<int>("outcome"); // 0 written, 1 no tag in time, 2 platform error on write
    QTest::addColumn<QString>("dialog");
    // An empty dialog means that none is expected: a successful write is silent.
    QTest::newRow("written") << 0 << QString();
    QTest::newRow("no tag within 60 seconds") << 1 << QString::fromUtf8("Информация: Время записи метки вышло");
    QTest::newRow("platform error") << 2 << QString::fromUtf8("Ошибка: Ошибка записи метки: метка только для чтения");
}

void TestNfc::write()
{
    QFETCH(int, outcome);
    QFETCH(QString, dialog);
    NfcFixture f;
    // Set before the command, but it takes effect only once a tag is there to write to. The dialog
    // shows the failure's message after "Ошибка записи метки: ", without its code "5".
    if (outcome == 2)
        f.tags->writeFailure =
            NfcFailure{NfcFailure::Kind::Platform, "5", QString::fromUtf8("метка только для чтения")};
    f.run(commandReply("WriteNFC", {{"RequestID", "N1"}, {"Text", QString::fromUtf8("Полка 7")}}));
    // This answer goes out before a tag is presented, so it tells the server nothing of how the
    // write ended; the user learns that from the dialog.
    QVERIFY(f.remote.waitFor("/mobile~project/ResumeRequest"));
    QCOMPARE(f.remote.to("/mobile~project/ResumeRequest").first().body, QByteArray(R"({"Result":""})"));
    QVERIFY(f.pollsWaiting(1));
    // A write waits 60 seconds for its tag in a single poll, where a scan polls for 20 seconds at
    // a time.
    QCOMPARE(f.tags->pollTimeouts, QList<int>{60000});
    QVERIFY(f.tags->finishes >= 1);
    // Rows 0 and 2 get the same tag and differ only in writeFailure; row 1 gets no tag.
    f.tags->present(outcome == 1 ? MemoryNfcTags::timeout() : MemoryNfcTags::textTag(QStringLiteral("old")));
    if (dialog.isEmpty()) {
        QTRY_COMPARE(f.tags->written.size(), 1);
        QCOMPARE(f.tags->written.first().text, QString::fromUtf8("Полка 7"));
        QCOMPARE(f.tags->written.first().language, QStringLiteral("ru"));
        QVERIFY(f.dialogs.isEmpty());
    } else {
        QTRY_COMPARE(f.dialogs, QStringList{dialog});
        QVERIFY(f.tags->written.isEmpty());
    }
}

void TestNfc::testSheetReads()
{
    NfcFixture f;
    NfcKitWidget sheet(&f.app, f.tags);
    // Made before the first click. Its wait() takes only a signal that comes after the call, so
    // these tests count on an operation ending from the event loop and not inside present().
    QSignalSpy ended(&sheet, &NfcKitWidget::operationEnded);
    QCOMPARE(sheet.textLabel()->text(), QString::fromUtf8("Текст метки:"));
    QTest::mouseClick(sheet.scanButton(), Qt::LeftButton);
    QVERIFY(f.pollsWaiting(1));
    f.tags->present(MemoryNfcTags::Presented{
        {}, NfcTag{"NfcTagType2", "04AABB"}, {{true, QStringLiteral("first")}, {true, QStringLiteral("last")}}, {}});
    QVERIFY(ended.wait());
    // Of several text records the sheet shows the last, where the read loop sends each.
    QCOMPARE(sheet.textLabel()->text(), QString::fromUtf8("Текст метки:last"));
    QCOMPARE(sheet.idLabel()->text(), QStringLiteral("id:04AABB"));

    // A tag without text records keeps the text and shows its id; a time-out changes nothing.
    QTest::mouseClick(sheet.scanButton(), Qt::LeftButton);
    QVERIFY(f.pollsWaiting(1));
    f.tags->present(MemoryNfcTags::Presented{{}, NfcTag{"NfcTagType2", "04CCDD"}, {{false, std::nullopt}}, {}});
    QVERIFY(ended.wait());
    QCOMPARE(sheet.textLabel()->text(), QString::fromUtf8("Текст метки:last"));
    QCOMPARE(sheet.idLabel()->text(), QStringLiteral("id:04CCDD"));
    QTest::mouseClick(sheet.scanButton(), Qt::LeftButton);
    QVERIFY(f.pollsWaiting(1));
    f.tags->present(MemoryNfcTags::timeout());
    QVERIFY(ended.wait());
    QCOMPARE(sheet.idLabel()->text(), QStringLiteral("id:04CCDD"));
    // The sheet works with the reader alone: nothing of what it read goes to the server.
    QVERIFY(f.remote.server.requests().isEmpty());
}

// An empty field is written as an empty text and not refused, over the tag's old text. The sheet
// waits 20 seconds for the tag, not the 60 of WriteNFC.
void TestNfc::testSheetWritesEmptyText()
{
    NfcFixture f;
    NfcKitWidget sheet(&f.app, f.tags);
    QSignalSpy ended(&sheet, &NfcKitWidget::operationEnded);
    QVERIFY(sheet.field()->text().isEmpty());
    QTest::mouseClick(sheet.writeButton(), Qt::LeftButton);
    QVERIFY(f.pollsWaiting(1));
    QCOMPARE(f.tags->pollTimeouts, QList<int>{20000});
    f.tags->present(MemoryNfcTags::textTag(QStringLiteral("old")));
    QVERIFY(ended.wait());
    QCOMPARE(f.tags->written.size(), 1);
    QCOMPARE(f.tags->written.first().text, QString());
    QCOMPARE(f.tags->written.first().language, QStringLiteral("ru"));
}

// No reader: the sheet says so, to everyone, and starts no exchange; once
// there is one again the word goes.
void TestNfc::testSheetWithoutReader()
{
    NfcFixture f;
    f.tags->available = false;
    NfcKitWidget sheet(&f.app, f.tags);
    QSignalSpy ended(&sheet, &NfcKitWidget::operationEnded);
    QVERIFY(sheet.statusLabel()->isHidden());
    for (QPushButton *button : {sheet.scanButton(), sheet.writeButton()}) {
        // Without a reader the operation may end during the click itself, which wait() would miss;
        // comparing the count with the one before the click catches it either way.
        const qsizetype before = ended.size();
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(ended.size(), before + 1);
        QVERIFY(!sheet.statusLabel()->isHidden());
        QCOMPARE(sheet.statusLabel()->text(), QString::fromUtf8("NFC не включен или не доступен"));
        // Read out on the button pressed.
        QVERIFY2(button->accessibleDescription().startsWith(sheet.statusLabel()->text()),
                 qPrintable(button->accessibleDescription()));
    }
    QVERIFY(f.tags->pollTimeouts.isEmpty());
    QVERIFY(f.tags->written.isEmpty());

    f.tags->available = true;
    QTest::mouseClick(sheet.scanButton(), Qt::LeftButton);
    QVERIFY(f.pollsWaiting(1));
    // Checked before a tag is presented: the start of a scan hides the message, not its result.
    QVERIFY(sheet.statusLabel()->isHidden());
    f.tags->present(tagWith({{true, QStringLiteral("полка")}}));
    QVERIFY(ended.wait());
    QCOMPARE(sheet.textLabel()->text(), QString::fromUtf8("Текст метки:полка"));
}

// The sheet is named; the keyboard starts at its first button and goes in
// screen order; what a scan read is said by the controls (the two lines
// are no stops of their own).
void TestNfc::testSheetKeyboardAndReader()
{
    NfcFixture f;
    f.navigator->show();
    f.navigator->activateWindow();
    // A widget gets the keyboard focus only in an active window, and the focus is checked below.
    QVERIFY(QTest::qWaitForWindowActive(f.navigator));
    // The task is kept because it lasts as long as the dialog; its end is checked after done().
    QCoro::Task<> open = nfcDialog(f.navigator, &f.app);
    QTRY_VERIFY(f.navigator->topOverlay() && f.navigator->topOverlay()->isVisible());
    Overlay *overlay = f.navigator->topOverlay();
    QCOMPARE(overlay->objectName(), QStringLiteral("nfcDialog"));
    QCOMPARE(QAccessible::queryAccessibleInterface(overlay)->text(QAccessible::Name),
             QString::fromUtf8("Проверка NFC"));
    auto *sheet = overlay->findChild<NfcKitWidget *>();
    QVERIFY(sheet);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->scanButton()));
    const QList<QWidget *> stops = keyboard_focus::tabStops(overlay);
    const QList<QWidget *> order{sheet->scanButton(), sheet->field(), sheet->writeButton()};
    // The three stops must follow one another: a label taking focus between them would shift the
    // list and fail here.
    QCOMPARE(stops.mid(stops.indexOf(sheet->scanButton()), 3), order);

    QSignalSpy ended(sheet, &NfcKitWidget::operationEnded);
    QTest::keyClick(sheet->scanButton(), Qt::Key_Space);
    QVERIFY(f.pollsWaiting(1));
    f.tags->present(tagWith({{true, QStringLiteral("полка")}}));
    QVERIFY(ended.wait());
    // What was read is set on all three controls, so it is heard wherever the focus stands and not
    // just on the button pressed.
    for (QWidget *w : order)
        QCOMPARE(w->accessibleDescription(), QString::fromUtf8("Текст метки:полка. id:04A1B2"));
    // Closing the overlay lets the coroutine run to its end, which is awaited while the fixture it
    // uses still exists.
    overlay->done();
    QTRY_VERIFY(open.isReady());
}

QTEST_MAIN(TestNfc)
#include "tst_nfc.moc"
