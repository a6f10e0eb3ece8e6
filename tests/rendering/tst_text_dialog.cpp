// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "models/query_encoding.h"
#include "ui/sheet_kit.h"
#include "form_widgets/text_dialog.h"
#include "json_models/form_elements/form_memo.h"
#include "json_models/form_elements/form_section_editor.h"
#include "json_models/form_elements/form_section_panel.h"
#include "rendering_fixture.h"
#include "support/test_env.h"

// Drives the sheet in which a longer text is edited, from opening it to what reaches the server.
// Each test opens the sheet through open() on the fixture's page, changes the text by keys or
// directly, and closes it by the choose button, the back arrow or done(). The results are read
// from three places: the sheet's own counter and field, the form's editorValues, and the requests
// the fake server recorded. The fixture is set up anew for each test and each data row, so the
// request counts start at zero.
class TestTextDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void counterFollowsTheField();
    void chooseSendsAndStores_data();
    void chooseSendsAndStores();
    void backArrowSendsNothing();
    void typingStopsAtTheLimit();
    void sheetLayout();

private:
    TextDialog *open(const TextDialogElement &element, const QString &text);
    RenderingFixture f;
};

// Opens the sheet and lets the events already queued run once, so that callers see it set up. The
// result may be null, which callers check before using it.
TextDialog *TestTextDialog::open(const TextDialogElement &element, const QString &text)
{
    TextDialog *d = textDialog(f.context.get(), f.page, element, text);
    if (d)
        QTest::qWait(0);
    return d;
}

// The hint becomes the sheet's title. The box 1, 2, 3, 4 has four different numbers, so a swapped
// pair would show in the "Size" header.
static FMemo memo(const QString &hint = "Примечание")
{
    return recordFrom<FMemo>(json({{"Type", "TMemo"},
                                   {"Name", "Memo1"},
                                   {"Hint", hint},
                                   {"Left", "1"},
                                   {"Top", "2"},
                                   {"Width", "3"},
                                   {"Height", "4"}}));
}

void TestTextDialog::counterFollowsTheField()
{
    // Fifty Cyrillic letters take 100 bytes in UTF-8; the counter must say 50, as it counts
    // characters.
    TextDialog *d = open(memo(), QString(50, u'ж'));
    QVERIFY(d);
    QCOMPARE(d->counter()->text(), "кол-во символов 50/1024");
    f.nav->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
    // The sheet gives its field the focus by itself; the test only activates the window, without
    // which no widget can have it.
    QTRY_VERIFY(d->field()->hasFocus());
    // One character fewer also shows that the cursor starts at the end: at the start Backspace
    // would delete nothing.
    QTest::keyClick(d->field(), Qt::Key_Backspace);
    QCOMPARE(d->counter()->text(), "кол-во символов 49/1024");
    QCOMPARE(d->counterText().size(), 49);
    QCOMPARE(d->header()->titleLabel()->text(), "Примечание");
}

void TestTextDialog::chooseSendsAndStores_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");
    // Whether the choice is also written to the form's editorValues, besides being sent to the
    // server.
    QTest::addColumn<bool>("stored");
    QTest::newRow("memo: sent, not stored") << "memo"
                                            << "новый текст" << false;
    QTest::newRow("editor: stored and sent") << "editor"
                                             << "значение & ещё" << true;
    // An emptied field is a value like any other: it must replace the old text, not be taken for
    // "nothing chosen".
    QTest::newRow("editor: empty text stored") << "editor"
                                               << "" << true;
    QTest::newRow("panel: stored and sent") << "panel"
                                            << "<b>x</b>" << true;
}

void TestTextDialog::chooseSendsAndStores()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(bool, stored);
    // Each kind of record converts to this one type, so the steps after the choice of kind are the
    // same for all of them.
    TextDialogElement element;
    if (kind == u"memo")
        element = memo();
    else if (kind == u"editor")
        element = recordFrom<FSectionEditor>(json({{"Type", "TSectionEditor"},
                                                   {"Name", "Ed"},
                                                   {"Hint", "Поле"},
                                                   {"Left", "1"},
                                                   {"Top", "2"},
                                                   {"Width", "3"},
                                                   {"Height", "4"}}));
    else
        element = recordFrom<FSectionPanel>(json({{"Type", "TSectionPanel"},
                                                  {"Name", "Html"},
                                                  {"Left", "1"},
                                                  {"Top", "2"},
                                                  {"Width", "3"},
                                                  {"Height", "4"}}));
    // An old value is put in under the element's name, so that both outcomes can be seen: a stored
    // text replaces "было", and the memo, which only sends, leaves it.
    f.form().fields().editorValues.insert(element.name, "было");
    TextDialog *d = open(element, "было");
    QVERIFY(d);
    // The panel's record has no "Hint", so its sheet opens with an empty title.
    if (kind == u"panel")
        QCOMPARE(d->header()->titleLabel()->text(), QString());
    // Declared before the connection's receiver and so destroyed after it: the lambda holds a
    // reference to this counter and must not outlive it.
    int notified = 0;
    QObject counting; // ends the count with this row: a late reply may notify after it
    connect(&f.form().fields(), &FormFields::changed, &counting, [&notified] { ++notified; });
    d->field()->setPlainText(typed);
    QTest::mouseClick(d->chooseButton(), Qt::LeftButton);
    // Storing notifies at the press; the event's reply may notify later.
    const int notifiedAtChoose = notified;
    // The sheet closes and the request arrives through the event loop, so both are waited for
    // before the request is read.
    QTRY_VERIFY(!f.nav->topOverlay());
    QVERIFY(f.server->waitForRequests(1));
    const RecordedRequest r = f.server->requests().last();
    QCOMPARE(r.path, QByteArray("/mobile~forms/ElementEvent"));
    // The typed text has to be encoded: the bare "&" in "значение & ещё" would start a new
    // parameter and cut the text short.
    QCOMPARE(r.query, "Name=" + encodeComponent(element.name) + "&Text=" + encodeComponent(typed));
    QCOMPARE(r.header("Tag"), QByteArray("0"));
    // Left, top, width and height of the record, in this order.
    QCOMPARE(r.header("Size"), QByteArray("1,2,3,4"));
    // The header must be missing altogether, not merely empty.
    QVERIFY(!r.hasHeader("Checked"));
    QCOMPARE(f.form().fields().editorValues.value(element.name), stored ? typed : QString("было"));
    // Checked both ways: the press notifies for a stored text, and does not for the memo.
    QCOMPARE(notifiedAtChoose > 0, stored);
}

void TestTextDialog::backArrowSendsNothing()
{
    f.form().fields().editorValues.insert("Ed", "было");
    TextDialog *d = open(recordFrom<FSectionEditor>(json({{"Type", "TSectionEditor"}, {"Name", "Ed"}})), "было");
    QVERIFY(d);
    // Differs from the stored "было", so a text kept by mistake would show at the end.
    d->field()->setPlainText("другое");
    // A tap outside leaves it open.
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));
    // Compared by pointer: it must be the same sheet, not just some overlay.
    QCOMPARE(f.nav->topOverlay(), d);
    d->header()->backButton()->click();
    QTRY_VERIFY(!f.nav->topOverlay());
    // A request made on closing would go out through the event loop, so the loop runs once more
    // before the requests are counted.
    QCoreApplication::processEvents();
    QCOMPARE(f.server->requests().size(), 0);
    QCOMPARE(f.form().fields().editorValues.value("Ed"), QString("было"));
}

void TestTextDialog::typingStopsAtTheLimit()
{
    // A longer text from the server is kept whole; typing cannot add to it.
    const QString longer(1100, u'a');
    TextDialog *d = open(memo(), longer);
    QVERIFY(d);
    QCOMPARE(d->field()->toPlainText(), longer);
    QTest::keyClicks(d->field(), "bc");
    QCOMPARE(d->field()->toPlainText(), longer);
    QCOMPARE(d->counter()->text(), "кол-во символов 1100/1024");
    // Over the limit, deleting still works: 1100 becomes 1099, though that is still more than
    // 1024.
    QTest::keyClick(d->field(), Qt::Key_Backspace);
    QCOMPARE(d->counterText().size(), 1099);

    d->done();
    // One below the limit: of "xyz" the "x" fits and makes 1024, the "y" and "z" are dropped.
    d = open(memo(), QString(1023, u'a'));
    QTest::keyClicks(d->field(), "xyz");
    QCOMPARE(d->field()->toPlainText().size(), 1024);
    QCOMPARE(d->counter()->text(), "кол-во символов 1024/1024");
}

void TestTextDialog::sheetLayout()
{
    TextDialog *d = open(memo(), "текст");
    QVERIFY(d);
    // Polled, as the panel may reach its height only some time after opening.
    QTRY_COMPARE(d->panel()->height(), f.nav->height() - 380);
    // The field is 140 lower than the panel (520 - 380). The header takes 50 of that and the
    // button 35, which leaves 55 for everything else.
    QCOMPARE(d->field()->height(), f.nav->height() - 520);
    QCOMPARE(d->chooseButton()->size(), QSize(200, 35));
    // A button without an accessible name of its own is known by its text, so either may carry the
    // word.
    QCOMPARE(d->chooseButton()->accessibleName().isEmpty() ? d->chooseButton()->text()
                                                           : d->chooseButton()->accessibleName(),
             QString("Выбрать"));
    QCOMPARE(d->header()->height(), 50);
}

QTEST_MAIN(TestTextDialog)
#include "tst_text_dialog.moc"
