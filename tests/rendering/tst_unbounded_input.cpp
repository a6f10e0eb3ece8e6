// Server input without bounds: sizes that are not finite or far too large
// (refused like texts that are no number, or held within what converts to
// whole pixels), and a progress dialog over a very long section list.

// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QCoroTask>
#include <QLabel>
#include <QTest>

#include "form_widgets/button_widget.h"
#include "form_widgets/element_style.h"
#include "form_widgets/label_widget.h"
#include "json_models/button_model.h"
#include "models/numbers.h"
#include "rendering_fixture.h"
#include "section/modal_dialog.h"
#include "statement_widget/modal_progress.h"
#include "support/test_env.h"

// Feeds the form sizes that no screen can hold and lists far longer than a dialog can show, and
// checks what the widgets make of them. Element boxes and fonts are tested on widgets made
// straight from records; the modal page and the progress dialog go the whole way from a server
// reply through tokenEvent() to the window. The rule behind the size rows: a finite number is held
// at the nearest limit, while a text that gives no finite number counts as not given. The fixture
// is renewed for each row.
class TestUnboundedInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void elementBoxesAndFonts_data();
    void elementBoxesAndFonts();
    void modalPageHeight_data();
    void modalPageHeight();
    void progressDialogOverAHugeSectionList();

private:
    RenderingFixture f;
};

void TestUnboundedInput::elementBoxesAndFonts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<int>("fontPixels");
    const double max = element_style::kMaxCoordinate;
    // The limit as whole pixels, for comparing with QRect.
    const int big = int(max);
    // Left 10, top 20, width 100, height 30, font size 12 unless the row says otherwise.
    QTest::newRow("label left 1e300") << "label"
                                      << "Left"
                                      << "1e300" << QRect(big, 20, 100, 30) << 14;
    // The limit holds on both sides: a far too small number stops at the negative one.
    QTest::newRow("label left -1e300") << "label"
                                       << "Left"
                                       << "-1e300" << QRect(-big, 20, 100, 30) << 14;
    // NaN is refused, so left becomes 0 and not the 10 of the other rows.
    QTest::newRow("label left NaN") << "label"
                                    << "Left"
                                    << "NaN" << QRect(0, 20, 100, 30) << 14;
    QTest::newRow("label width Infinity") << "label"
                                          << "Width"
                                          << "Infinity" << QRect(10, 20, 0, 30) << 14;
    QTest::newRow("label height inf") << "label"
                                      << "Height"
                                      << "inf" << QRect(10, 20, 100, 0) << 14;
    // Unlike 1e300, this is beyond what a double can hold. It converts to infinity or fails, and
    // so counts as refused: top is 0, not the limit.
    QTest::newRow("label top 1e400") << "label"
                                     << "Top"
                                     << "1e400" << QRect(10, 0, 100, 30) << 14;
    // Fonts have a limit of their own, given in pixels.
    QTest::newRow("label font size 1e300") << "label"
                                           << "Font-size"
                                           << "1e300" << QRect(10, 20, 100, 30) << element_style::kMaxFontPixels;
    // A label with size "12" is expected at 14 pixels in the rows above, and a refused size gives
    // the same 14. For the buttons below both cases give 12.
    QTest::newRow("label font size NaN") << "label"
                                         << "Font-size"
                                         << "NaN" << QRect(10, 20, 100, 30) << 14;
    QTest::newRow("button left 1e300") << "button"
                                       << "Left"
                                       << "1e300" << QRect(big, 20, 100, 30) << 12;
    QTest::newRow("button height -Infinity") << "button"
                                             << "Height"
                                             << "-Infinity" << QRect(10, 20, 100, 0) << 12;
    QTest::newRow("button font size Infinity") << "button"
                                               << "Font-size"
                                               << "Infinity" << QRect(10, 20, 100, 30) << 12;
}

void TestUnboundedInput::elementBoxesAndFonts()
{
    QFETCH(QString, kind);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QRect, box);
    QFETCH(int, fontPixels);
    QJsonObject record{{"Left", "10"},           {"Top", "20"},       {"Width", "100"}, {"Height", "30"},
                       {"Anchors", "лево,верх"}, {"Font-size", "12"}, {"Text", "a"},    {"Visible", "1"}};
    // Replaces one value of an otherwise ordinary record, so a difference in the result comes from
    // this key alone.
    record[key] = value;
    // A plain parent as large as the page, placed at its corner, so that the widgets' positions
    // can be compared with the record's numbers. The page owns it, and it owns the widget under
    // test.
    auto *host = new QWidget(f.page);
    host->setGeometry(f.page->rect());
    host->show();
    QWidget *w = nullptr;
    QFont font;
    if (kind == u"label") {
        auto *l = new LabelWidget(f.context.get(), recordFrom<FLabel>(json(record), "L"), 410, noMenu(), host);
        // The label's box is compared whole; this is where refused widths and heights show as 0.
        QCOMPARE(l->box().toRect(), box);
        font = l->textFont();
        w = l;
    } else {
        auto *b =
            new ButtonWidget(f.context.get(), QString(), recordFrom<FButton>(json(record), "B"), 410, noMenu(), host);
        font = b->textFont();
        w = b;
    }
    w->show();
    // Where the widget really stands, for both kinds: with left 1e300 its x is the limit, not a
    // number wrapped round in the conversion to int.
    QCOMPARE(w->geometry().topLeft(), box.topLeft());
    QCOMPARE(font.pixelSize(), fontPixels);
}

void TestUnboundedInput::modalPageHeight_data()
{
    QTest::addColumn<QString>("height");
    // The height as the form's state keeps it, before it is turned into the height of a widget.
    QTest::addColumn<double>("held");
    QTest::newRow("1e300") << "1e300" << kMaxFormSize;
    // A negative height stays negative in the state, at the limit; only the widgets turn it into
    // 0.
    QTest::newRow("-1e300") << "-1e300" << -kMaxFormSize;
    QTest::newRow("plain") << "300" << 300.0;
}

// A modal form without result buttons is as high as its "Height".
void TestUnboundedInput::modalPageHeight()
{
    QFETCH(QString, height);
    QFETCH(double, held);
    const QJsonObject form{{"Type", "TForm"},   {"Left", "0"},      {"Top", "0"},       {"Width", "410"},
                           {"Height", height},  {"Path", "m/1"},    {"OnOpen", ""},     {"Font-name", ""},
                           {"Font-size", "12"}, {"Font-style", ""}, {"Font-color", ""}, {"Back-color", ""},
                           {"Anchors", ""}};
    // Empty "Buttons" means no result buttons, whose presence would change the height.
    const QByteArray text = json({{"Token", "ExecuteModalDialog"},
                                  {"Params", QJsonObject{{"RequestID", "Q"}, {"Caption", "Форма"}, {"Buttons", ""}}},
                                  {"jsonData", QJsonObject{{"Form", form}}}});
    auto decoded = decodeReply(text);
    QVERIFY2(decoded.ok(), qPrintable(decoded.error()));
    // The decoded reply is moved out, so "decoded" must not be used after this.
    QCoro::waitFor(f.form().tokenEvent(std::move(decoded).value(), f.page));
    QTRY_VERIFY(qobject_cast<ModalDialog *>(f.nav->topPage()));
    auto *page = qobject_cast<ModalDialog *>(f.nav->topPage());
    QCOMPARE(f.form().modals().modalHeight, held);
    // For "-1e300" the state holds -kMaxFormSize and the page is 0 high; for "300" both are 300.
    QTRY_COMPARE(page->body()->height(), qMax(0, int(held)));
    QCOMPARE(page->formArea()->height(), qMax(0, int(held)));
}

// 50,000 sections: a stretch of rows around the current one is built, and a
// step redoes only the rows that changed.
void TestUnboundedInput::progressDialogOverAHugeSectionList()
{
    const int total = 50000;
    QStringList sections;
    for (int i = 0; i < total; ++i)
        sections << QStringLiteral("Этап %1").arg(i);
    // The sections travel as one text joined by commas, so a name with a comma would become two
    // sections.
    const QByteArray text =
        json({{"Token", "ShowProgressDialog"},
              {"Params", QJsonObject{{"Title", "Выгрузка"}, {"Sections", sections.join(u',')}, {"RequestID", "P"}}}});
    // Set before the reply is handled, so that the dialog opens with the first section as the
    // current one.
    f.form().progress().progressSectionIndex = 0;
    auto decoded = decodeReply(text);
    QVERIFY(decoded.ok());
    QCoro::waitFor(f.form().tokenEvent(std::move(decoded).value(), f.page));
    // The overlay is tested for null first, as it may not be there at the first tries.
    QTRY_VERIFY(f.nav->topOverlay() && f.nav->topOverlay()->findChild<ModalProgressContent *>());
    auto *c = f.nav->topOverlay()->findChild<ModalProgressContent *>();
    const int shown = ModalProgressContent::kShownSections;
    QCOMPARE(f.form().progress().progressSections.size(), total);
    // Only this many row widgets exist for the 50,000 sections, which keeps the dialog's cost
    // independent of the list's length.
    QCOMPARE(c->sectionRowCount(), shown);
    QCOMPARE(c->firstShownSection(), 0);
    QCOMPARE(c->currentRow(), 0);
    auto rows = c->findChildren<QLabel *>(QStringLiteral("progressSectionName"));
    QCOMPARE(rows.size(), shown);
    // QPointer becomes null when its label is deleted. The later checks of "first" and "second"
    // therefore prove that the rows were reused, not replaced by new ones with the same text.
    QPointer<QLabel> first = rows.at(0);
    QPointer<QLabel> second = rows.at(1);
    QCOMPARE(first->text(), QStringLiteral("Этап 0"));
    QVERIFY(first->font().bold());

    // A step within the stretch: the same rows, two of them redrawn.
    f.form().progress().progressSectionIndex = 1;
    emit f.form().progress().changed();
    QVERIFY(first && second);
    // Bold marks the current section: it leaves row 0 and goes to row 1, while the stretch stays
    // at the top of the list.
    QVERIFY(!first->font().bold());
    QVERIFY(second->font().bold());
    QCOMPARE(c->firstShownSection(), 0);

    // A step far down: the stretch follows, still as many rows.
    f.form().progress().progressSectionIndex = 30000;
    emit f.form().progress().changed();
    QCOMPARE(c->sectionRowCount(), shown);
    QCOMPARE(c->currentRow(), 30000);
    // The current section stands in the middle, with shown / 2 rows before it.
    QCOMPARE(c->firstShownSection(), 30000 - shown / 2);
    QVERIFY(first);
    // The same label as at the start, now with the name of the section the stretch begins with.
    QCOMPARE(first->text(), QStringLiteral("Этап %1").arg(30000 - shown / 2));
    // Searched among all rows, as only the bold one with this name proves that the mark followed
    // the step.
    bool boldFound = false;
    for (QLabel *l : c->findChildren<QLabel *>(QStringLiteral("progressSectionName")))
        boldFound = boldFound || (l->font().bold() && l->text() == u"Этап 30000");
    QVERIFY(boldFound);

    // Near the end the stretch ends with the list; a short list shows whole.
    f.form().progress().progressSectionIndex = total - 1;
    emit f.form().progress().changed();
    // Centred on 49999 the stretch would run past the end, so it is pushed back until its last row
    // is the last section.
    QCOMPARE(c->firstShownSection(), total - shown);
    // Parsing notifies by itself, so no changed() is emitted here. The empty name between the two
    // commas counts as a section, which makes four.
    f.form().progress().sectionParse(QStringLiteral("А,Б,,Г"));
    QCOMPARE(c->sectionRowCount(), 4);
    // -1 stands for no current row: the index was last set to 49999, and none of the four new
    // sections is marked.
    QCOMPARE(c->currentRow(), -1);
    QCOMPARE(c->firstShownSection(), 0);
    QVERIFY(first); // rows are kept, not made again
    QCOMPARE(first->text(), QStringLiteral("А"));
}

QTEST_MAIN(TestUnboundedInput)
#include "tst_unbounded_input.moc"
