// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QApplication>
#include <QBuffer>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <cstring>
#include <new>

#include "form_widgets/button_widget.h"
#include "form_widgets/element_rebuilder.h"
#include "form_widgets/label_widget.h"
#include "form_widgets/popup_menu_dialog.h"
#include "rendering_fixture.h"
#include "ui/alert_dialog.h"
#include "support/test_env.h"

// Builds label and button widgets from JSON element records and checks their placement, colours,
// text, tap areas, popup menus and the requests that taps send. A test makes its widgets through
// label() or button(), which put them on the page of the window held by the shared fixture, and
// then reads the widget's state, grabs its pixels or takes the next request recorded by the
// server. Theme, switches and window width are changed through the same fixture, so widgets react
// as they would to a live change. Tests that claim nothing was sent tap a second element and check
// that its request is the one that arrives.
class TestElementWidgets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    // Qt Test runs init() and cleanup() around each data row, not just around each test function.
    // The checks on the number of recorded requests (0 or 1) rely on a row starting with none.
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void placement_data();
    void placement();
    void placementFollowsWindowWidth();
    void hiddenElements();
    void labelColours_data();
    void labelColours();
    void labelText_data();
    void labelText();
    void labelFrameFollowsSwitch();
    void labelTapAreaIsItsText_data();
    void labelTapAreaIsItsText();
    void hiddenWidgetCatchesUpWhenShown();
    void buttonLooks_data();
    void buttonLooks();
    void pictureTint_data();
    void pictureTint();
    void tapsSendElementEvents_data();
    void tapsSendElementEvents();
    void mobileNotEditShowsNotice();
    void popupMenuChain();
    void popupMenuOfButtonByLongPress();
    void emptyMenuSendsNothing();
    void popupMenuLeavesWithItsPage_data();
    void popupMenuLeavesWithItsPage();
    void labelLineBreaks_data();
    void labelLineBreaks();
    void longPressWithoutMenuDoesNothing_data();
    void longPressWithoutMenuDoesNothing();
    void madeOverStaleMemory();

private:
    // A host on the window's page standing for the form's stack.
    QWidget *host();
    // The default form width of 410 matches the window's width at the start of a test, so a widget
    // made with the defaults is neither moved nor stretched by its anchors.
    LabelWidget *label(const QByteArray &json, const QString &name = QStringLiteral("Label1"), double formWidth = 410,
                       const PopupMenu &menu = noMenu());
    // A button also takes the anchors of its parent, since these decide whether it may stretch;
    // see the two parent rows in placement_data().
    ButtonWidget *button(const QByteArray &json, const QString &parentAnchors = QString(),
                         const QString &name = QStringLiteral("Button1"), double formWidth = 410,
                         const PopupMenu &menu = noMenu());
    RecordedRequest nextEvent();

    RenderingFixture f;
};

QWidget *TestElementWidgets::host() { return f.host(); }

// The widget is built without a parent and moved to the host afterwards. setParent() hides a
// widget, so show() has to come after it. The host owns the widget from then on, and tests need
// not delete it.
LabelWidget *TestElementWidgets::label(const QByteArray &json, const QString &name, double formWidth,
                                       const PopupMenu &menu)
{
    auto *w = new LabelWidget(f.context.get(), recordFrom<FLabel>(json, name), formWidth, menu);
    w->setParent(host());
    w->show();
    return w;
}

// Works as label() does, with the parent's anchors passed on. The same order holds: setParent()
// first, then show().
ButtonWidget *TestElementWidgets::button(const QByteArray &json, const QString &parentAnchors, const QString &name,
                                         double formWidth, const PopupMenu &menu)
{
    auto *w = new ButtonWidget(f.context.get(), parentAnchors, recordFrom<FButton>(json, name), formWidth, menu);
    w->setParent(host());
    w->show();
    return w;
}

RecordedRequest TestElementWidgets::nextEvent() { return f.nextRequest(); }

// The expected boxes follow from the extra width, which is the window's width minus the form's:
// 410 - 310 = 100 or 410 - 460 = -50. Left and right together add the extra to the width, left
// alone keeps the place, and any other set of anchors here adds the extra to the left edge.
void TestElementWidgets::placement_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("anchors");
    QTest::addColumn<QString>("parentAnchors");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("formWidth");
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<QRect>("box");
    // Left 10, top 20, width 100, height 30 in every row.
    QTest::newRow("left,top in a wider window keeps its place") << "label"
                                                                << "лево,верх"
                                                                << ""
                                                                << "a" << 310.0 << 410 << QRect(10, 20, 100, 30);
    QTest::newRow("no anchors moves by extra") << "label"
                                               << ""
                                               << ""
                                               << "a" << 310.0 << 410 << QRect(110, 20, 100, 30);
    QTest::newRow("top only moves by extra") << "label"
                                             << "верх"
                                             << ""
                                             << "a" << 310.0 << 410 << QRect(110, 20, 100, 30);
    QTest::newRow("left and right stretch") << "label"
                                            << "лево,право"
                                            << ""
                                            << "a" << 310.0 << 410 << QRect(10, 20, 200, 30);
    // The order of the words in the anchor list does not matter. The extra is 410 - 460 = -50, so
    // the width becomes 100 - 50 = 50 while the left edge stays at 10.
    QTest::newRow("left and right shrink in a narrow window") << "label"
                                                              << "право,лево"
                                                              << ""
                                                              << "a" << 460.0 << 410 << QRect(10, 20, 50, 30);
    // The move is not stopped at the window's edge: 10 - 50 = -40, and the label keeps its full
    // width.
    QTest::newRow("right only moves left in a narrow window") << "label"
                                                              << "право"
                                                              << ""
                                                              << "a" << 460.0 << 410 << QRect(-40, 20, 100, 30);
    QTest::newRow("window as wide as the form") << "label"
                                                << "право"
                                                << ""
                                                << "a" << 410.0 << 410 << QRect(10, 20, 100, 30);
    // Capitalised words are not recognised, so this label is treated as one without anchors: it
    // moves to 10 + 100 = 110 and keeps its width of 100 instead of stretching to 200.
    QTest::newRow("case counts") << "label"
                                 << "Лево,Право"
                                 << ""
                                 << "a" << 310.0 << 410 << QRect(110, 20, 100, 30);
    // Both the button and its parent are anchored left and right, so the button takes the whole
    // extra: 100 + 100 = 200.
    QTest::newRow("button stretches with a stretched parent") << "button"
                                                              << "лево,право"
                                                              << "лево,право,верх"
                                                              << "ОК" << 310.0 << 410 << QRect(10, 20, 200, 30);
    // The parent does not stretch, so there is no room to grow into: the button keeps its width of
    // 100 and, being anchored left, its place at 10.
    QTest::newRow("button keeps width when the parent lacks right") << "button"
                                                                    << "лево,право"
                                                                    << "лево,верх"
                                                                    << "ОК" << 310.0 << 410 << QRect(10, 20, 100, 30);
    // The caption "..." alone shifts the button 10 to the left: 10 - 10 = 0. The form is as wide
    // as the window here, so anchors add nothing.
    QTest::newRow("three-dot button sits 10 to the left") << "button"
                                                          << "лево"
                                                          << ""
                                                          << "..." << 410.0 << 410 << QRect(0, 20, 100, 30);
    // Both shifts add up: 10 from the record, 100 of extra width and 10 back for the three dots
    // give 100.
    QTest::newRow("three-dot button without anchors") << "button"
                                                      << ""
                                                      << ""
                                                      << "..." << 310.0 << 410 << QRect(100, 20, 100, 30);
}

void TestElementWidgets::placement()
{
    QFETCH(QString, kind);
    QFETCH(QString, anchors);
    QFETCH(QString, parentAnchors);
    QFETCH(QString, text);
    QFETCH(double, formWidth);
    QFETCH(int, windowWidth);
    QFETCH(QRect, box);
    // The window gets its width before the widget is made, so this test covers placement at build
    // time. Following a later resize is covered by placementFollowsWindowWidth().
    f.nav->resize(windowWidth, 720);
    const QByteArray record =
        json({{"Left", "10"}, {"Top", "20"}, {"Width", "100"}, {"Height", "30"}, {"Anchors", anchors}, {"Text", text}});
    QWidget *w = kind == u"label" ? static_cast<QWidget *>(label(record, QStringLiteral("L"), formWidth))
                                  : button(record, parentAnchors, QStringLiteral("B"), formWidth);
    // box() is declared by each widget class and not by QWidget, hence the casts back to the type
    // that was made above.
    const QRectF got = kind == u"label" ? static_cast<LabelWidget *>(w)->box() : static_cast<ButtonWidget *>(w)->box();
    QCOMPARE(got.toRect(), box);
    // The box is the computed place in fractions; this checks that the widget was really moved
    // there within its host.
    QCOMPARE(w->pos(), box.topLeft());
}

// Both labels are built with no extra width, then the window grows from 410 to 510. The
// right-anchored one must move by 100, from 10 to 110, and the stretched one must grow from 100 to
// 200 without moving.
void TestElementWidgets::placementFollowsWindowWidth()
{
    const QByteArray record = json({{"Left", "10"}, {"Top", "0"}, {"Width", "100"}, {"Anchors", "право"}});
    LabelWidget *right = label(record, QStringLiteral("R"), 410);
    LabelWidget *stretched =
        label(json({{"Left", "10"}, {"Width", "100"}, {"Anchors", "лево,право"}}), QStringLiteral("S"), 410);
    QCOMPARE(right->x(), 10);
    f.nav->resize(510, 720);
    // The resize may reach the labels through the event loop, so the first check waits. The
    // stretched label follows the same resize and is then checked directly.
    QTRY_COMPARE(right->x(), 110);
    QCOMPARE(stretched->box().width(), 200.0);
    QCOMPARE(stretched->x(), 10);
}

void TestElementWidgets::hiddenElements()
{
    // A visible label under the hidden one gets the tap that the hidden one lets through.
    label(json({{"Left", "0"}, {"Top", "0"}, {"Width", "200"}, {"Height", "40"}, {"Text", "Под ней"}}),
          QStringLiteral("Below"));
    // None of these values shows the element, not even "true". The label below has no "Visible"
    // key at all and is shown, so a missing key and an empty value mean different things.
    for (const char *visible : {"0", "", "true"}) {
        LabelWidget *hidden = label(json({{"Left", "0"},
                                          {"Top", "0"},
                                          {"Width", "200"},
                                          {"Height", "40"},
                                          {"Text", "Скрыта"},
                                          {"Visible", visible}}),
                                    QStringLiteral("Hidden"));
        QVERIFY(!hidden->isShown());
        // A hidden element still gets its full geometry, so it covers the label below. The tap
        // must therefore be let through on purpose and does not miss the element by chance.
        QCOMPARE(hidden->geometry(), QRect(0, 0, 200, 40));
        QVERIFY(hidden->accessibleName().isEmpty());
        // childAt() passes over widgets that are transparent for mouse events. The hidden label
        // was made later and lies on top, so without that attribute it would be the one found
        // here.
        QWidget *at = host()->childAt(QPoint(5, 5));
        QVERIFY(at != hidden);
        QTest::mouseClick(at, Qt::LeftButton, {}, QPoint(5, 5));
        const RecordedRequest r = nextEvent();
        QCOMPARE(r.query, QByteArray("Name=Below"));
        f.settle();
        // Removed so that the next value is tested with a single hidden label over the one below.
        delete hidden;
    }
    // Buttons follow the same rule. Here the mouse attribute is checked directly instead of
    // through a tap on something underneath.
    ButtonWidget *b = button(
        json({{"Left", "0"}, {"Top", "50"}, {"Width", "80"}, {"Height", "30"}, {"Text", "Нет"}, {"Visible", "0"}}));
    QVERIFY(!b->isShown());
    QCOMPARE(b->geometry(), QRect(0, 50, 80, 30));
    QVERIFY(b->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The rows pair a theme with the sent font colour and the "Painting" word. The same colour can
// give different results: "000:128:255" stays as sent in the standard theme and becomes
// 107,147,245 in the light one, while grey is replaced by a theme colour in light and dark but
// kept in standard.
void TestElementWidgets::labelColours_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<QString>("fontColor");
    QTest::addColumn<QString>("painting");
    QTest::addColumn<QColor>("colour");
    // Themes travel through the table as int, the type of the column, and labelColours() casts
    // them back to ThemeType.
    const int standart = int(ThemeType::standart), light = int(ThemeType::light), dark = int(ThemeType::dark);
    QTest::newRow("dark, black, нет: inverse") << dark << "Черный"
                                               << "нет" << QColor(Qt::white);
    QTest::newRow("light, black, нет: own") << light << "Черный"
                                            << "нет" << QColor(Qt::black);
    QTest::newRow("dark, red keeps its colour") << dark << "Красный"
                                                << "темным" << QColor(255, 0, 0);
    QTest::newRow("light, blue substituted") << light << "000:128:255"
                                             << "" << QColor(107, 147, 245);
    QTest::newRow("standard, blue as sent") << standart << "000:128:255"
                                            << "" << QColor(0, 128, 255);
    QTest::newRow("dark, grey: theme text colour") << dark << "Серый"
                                                   << "" << QColor(Qt::white);
    QTest::newRow("light, grey: theme text colour") << light << "Серый"
                                                    << "" << QColor(0xFF41516B);
    // The same grey in the same theme as the white row above; just the "Painting" word differs,
    // and it selects the accent colour instead of the theme's text colour.
    QTest::newRow("dark, темным: accent") << dark << "Серый"
                                          << "темным" << QColor(0xFFAAB2C5);
    QTest::newRow("standard, own colour") << standart << "Серый"
                                          << "темным" << QColor(0xFF808080);
    // Inverting the channels of pure blue would give yellow. The expected value is 135,206,250
    // instead, so this colour has an inverse of its own.
    QTest::newRow("dark, pure blue inverts to light sky blue") << dark << "000:000:255"
                                                               << "нет" << QColor(0xFF87CEFA);
}

void TestElementWidgets::labelColours()
{
    QFETCH(int, theme);
    QFETCH(QString, fontColor);
    QFETCH(QString, painting);
    QFETCH(QColor, colour);
    LabelWidget *w = label(json({{"Text", "Текст"}, {"Font-color", fontColor}, {"Painting", painting}}));
    // The theme changes after the label is made, so the row also checks that an existing label
    // takes up the new colour.
    f.theme().changeTheme(ThemeType(theme));
    QCOMPARE(w->textColor().rgba(), colour.rgba());
    // The drawn text has that colour.
    const QImage img = w->grab().toImage();
    // One pixel of exactly the expected colour is enough. Anti-aliased edges are blends with the
    // background, so only fully covered parts of a stroke can match.
    bool found = false;
    for (int y = 0; y < img.height() && !found; ++y)
        for (int x = 0; x < img.width() && !found; ++x)
            found = img.pixelColor(x, y).rgb() == colour.rgb();
    QVERIFY(found);
}

void TestElementWidgets::labelText_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("endsWithEllipsis");
    QTest::addColumn<bool>("runsPastBox");
    const QString longText =
        QStringLiteral("Очень длинный текст метки, который не помещается в одну строку. ").repeated(5);
    // The limit of two lines does not come from the box. A line is 1.5 * 14 = 21 pixels high, so a
    // height of 200 would hold nine; with wrapping and the ellipsis on, the text still stops after
    // the second.
    QTest::newRow("wrap with ellipsis: two lines")
        << json({{"Width", "150"}, {"Height", "200"}, {"WordWrap", "1"}, {"Ellipsis", "1"}, {"Text", longText}}) << 2
        << true << false;
    // Without the ellipsis the box decides: 63 / 21 = 3 lines, and the text is cut without a mark.
    QTest::newRow("wrap without ellipsis: cut at the box")
        << json({{"Width", "150"}, {"Height", "63"}, {"WordWrap", "1"}, {"Ellipsis", "0"}, {"Text", longText}}) << 3
        << false << false;
    // With neither wrapping nor ellipsis the text is not cut. The widget grows wider than its box,
    // which is what the last column expects.
    QTest::newRow("no wrap: one line past the box")
        << json({{"Width", "150"}, {"Height", "20"}, {"Text", longText}}) << 1 << false << true;
    QTest::newRow("no wrap with ellipsis: cut at the box")
        << json({{"Width", "150"}, {"Height", "20"}, {"Ellipsis", "1"}, {"Text", longText}}) << 1 << true << false;
}

void TestElementWidgets::labelText()
{
    QFETCH(QByteArray, record);
    QFETCH(int, lines);
    QFETCH(bool, endsWithEllipsis);
    QFETCH(bool, runsPastBox);
    LabelWidget *w = label(record);
    QCOMPARE(w->shownLines().size(), lines);
    // 0x2026 is the single ellipsis character, so three separate dots at the end of the line would
    // not pass.
    QCOMPARE(w->shownLines().last().endsWith(QChar(0x2026)), endsWithEllipsis);
    // box() keeps the width from the record, while the widget's own width covers what is drawn.
    // They part only in the row where the text runs past the box.
    QCOMPARE(w->width() > int(w->box().width()), runsPastBox);
    QCOMPARE(w->textFont().pixelSize(), 14);
    // The accessible name is the element's whole text, also in the rows where the drawn lines are
    // cut.
    QCOMPARE(w->accessibleName(), w->element().text);
}

// Widths of 180 are meant to leave room beside the text, so that alignment shows; 60 and 40 are
// meant to be too narrow. labelTapAreaIsItsText() decides which case applies from the measured
// text, so the table does not depend on the font's exact widths.
void TestElementWidgets::labelTapAreaIsItsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("alignment");
    QTest::addColumn<int>("width");
    QTest::newRow("short, left") << QStringLiteral("Подпись поля 12") << QString() << 180;
    QTest::newRow("short, right") << QStringLiteral("Подпись поля 12") << QStringLiteral("вправо") << 180;
    // These letter pairs are commonly kerned, so adding up the widths of single letters could give
    // a wrong result; the line has to be measured as a whole.
    QTest::newRow("short, centre") << QStringLiteral("AV Wa To") << QStringLiteral("центр") << 180;
    QTest::newRow("two lines, right") << QStringLiteral("Раз\nДва и три") << QStringLiteral("вправо") << 180;
    QTest::newRow("just wider than the box") << QStringLiteral("Подпись поля 12") << QString() << 60;
    QTest::newRow("past the box") << QStringLiteral("Очень длинная подпись поля") << QStringLiteral("центр") << 40;
    // Right-to-left text in another script checks that the width comes from shaping the line and
    // not from a shortcut that fits Latin or Cyrillic letters.
    QTest::newRow("not Cyrillic or Latin") << QStringLiteral("שלום עולם") << QStringLiteral("вправо") << 180;
}

// What the label measures, at build or only once it is drawn or tapped, is
// the text's width as the font shapes it.
void TestElementWidgets::labelTapAreaIsItsText()
{
    QFETCH(QString, text);
    QFETCH(QString, alignment);
    QFETCH(int, width);
    LabelWidget *w = label(json({{"Left", "10"},
                                 {"Top", "5"},
                                 {"Width", QString::number(width)},
                                 {"Height", "20"},
                                 {"Text", text},
                                 {"Alignment", alignment}}));
    // The expected values are measured with the label's own font, so the test holds on machines
    // where that font resolves to different metrics.
    const QFontMetricsF fm(w->textFont());
    const QStringList lines = text.split(u'\n');
    double widest = 0;
    for (const QString &line : lines)
        widest = qMax(widest, fm.horizontalAdvance(line));
    // With the default font of 14 pixels one line is 1 * 1.5 * 14 = 21 high and two lines are 42.
    // Both are more than the 20 in the record, so the height of the widget comes from the text.
    const double height = lines.size() * 1.5 * w->textFont().pixelSize();
    const bool past = widest > width;
    // Text wider than the box starts at 0 whatever its alignment. Otherwise right alignment leaves
    // all free space on the left and centring half of it: text 100 wide in a box of 180 would
    // start at 80 or at 40.
    const double x = past || alignment.isEmpty() ? 0 : alignment == u"вправо" ? width - widest : (width - widest) / 2;
    const QRectF expected = past ? QRectF(0, 0, widest, height) : QRectF(x, 0, widest, height);
    // The widget covers both the box and the text, whichever reaches further. toAlignedRect()
    // rounds outwards, so a fraction of a pixel at the edge of the text stays inside.
    const QRect geometry =
        QRectF(10, 5, qMax(double(width), expected.right()), qMax(20.0, expected.bottom())).toAlignedRect();
    // Drawn first, then asked; and asked before it is drawn.
    w->grab();
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(w->tapArea(), expected);
    LabelWidget *asked = label(json({{"Left", "10"},
                                     {"Top", "5"},
                                     {"Width", QString::number(width)},
                                     {"Height", "20"},
                                     {"Text", text},
                                     {"Alignment", alignment}}));
    // On this second label the tap area is asked for first, with no grab() before it, so the
    // measuring has to happen on demand. The geometry is compared afterwards and must be the same
    // as for the label that was drawn first.
    QCOMPARE(asked->tapArea(), expected);
    QCOMPARE(asked->geometry(), geometry);
    QCOMPARE(asked->shownLines(), lines);
}

void TestElementWidgets::labelFrameFollowsSwitch()
{
    LabelWidget *w = label(json({{"Width", "100"}, {"Height", "30"}, {"Text", "x"}, {"Alignment", "Центр"}}));
    // "Центр" with a capital letter is not recognised and falls back to left; the lower-case word
    // in the next label does centre the text.
    QCOMPARE(w->textAlignment(), Qt::AlignLeft);
    LabelWidget *c = label(json(
        {{"Width", "100"}, {"Height", "30"}, {"Text", "x"}, {"Alignment", "центр"}, {"Font-style", "жирный,курсив"}}));
    QCOMPARE(c->textAlignment(), Qt::AlignHCenter);
    QVERIFY(c->textFont().bold());
    QVERIFY(c->textFont().italic());
    // Column 0 at row 15 is the middle of the left edge of a label 30 high, where a frame would be
    // drawn. It is read before and after the switch, so the colour must come from the switch and
    // not from the label's usual look.
    QVERIFY(w->grab().toImage().pixelColor(0, 15).rgb() != QColor(0xFF4CAF50).rgb());
    f.form().switches().showLabelFrames = true;
    // The switch is a plain field, and setting it tells nobody. The signal has to be emitted by
    // hand for the label to notice.
    emit f.form().switches().changed();
    QCOMPARE(w->grab().toImage().pixelColor(0, 15).rgb(), QColor(0xFF4CAF50).rgb());
}

// First checks that a change made while the label is hidden shows up once it is shown again. Then
// it counts rebuilds, to make sure that widgets rebuild for what they depend on and not for every
// notification.
void TestElementWidgets::hiddenWidgetCatchesUpWhenShown()
{
    LabelWidget *w = label(json({{"Width", "100"}, {"Height", "30"}, {"Text", "x"}}));
    w->hide();
    f.form().switches().showLabelFrames = true;
    emit f.form().switches().changed();
    w->show();
    QCOMPARE(w->grab().toImage().pixelColor(0, 15).rgb(), QColor(0xFF4CAF50).rgb());

    // Moving into another parent of the same window width and font builds nothing again.
    auto *other = new QWidget(host());
    other->show();
    // The rebuilder is a child object of the widget and counts its builds. The checks below
    // compare with a count taken just before the change, so builds made earlier do not matter.
    auto *rebuilder = w->findChild<ElementRebuilder *>();
    QVERIFY(rebuilder);
    const int builds = rebuilder->builds();
    w->setParent(other);
    // setParent() has hidden the label again. Showing it is part of the check: neither the move
    // nor the show may add a build.
    w->show();
    QCOMPARE(rebuilder->builds(), builds);
    // A new font does.
    QFont bigger = other->font();
    // pixelSize() is -1 for a font set in points, so 20 is used then. Otherwise 4 is added, which
    // makes the new font differ from the old one for certain.
    bigger.setPixelSize(bigger.pixelSize() > 0 ? bigger.pixelSize() + 4 : 20);
    other->setFont(bigger);
    QCOMPARE(rebuilder->builds(), builds + 1);

    // A model notification that changes nothing a label or button reads builds nothing;
    // the frame switch and a theme change do.
    ButtonWidget *b = button(json({{"Width", "100"}, {"Height", "30"}, {"Text", "ok"}}));
    auto *buttonRebuilder = b->findChild<ElementRebuilder *>();
    QVERIFY(buttonRebuilder);
    const int labelBuilds = rebuilder->builds();
    const int buttonBuilds = buttonRebuilder->builds();
    f.form().fields().editorValues.insert(QStringLiteral("x"), QStringLiteral("1"));
    // The model changes and notifies for real, but with an editor value that neither widget reads,
    // so both counts must stay where they are.
    emit f.form().fields().changed();
    QCOMPARE(rebuilder->builds(), labelBuilds);
    QCOMPARE(buttonRebuilder->builds(), buttonBuilds);
    f.form().switches().showLabelFrames = false;
    emit f.form().switches().changed();
    QCOMPARE(rebuilder->builds(), labelBuilds + 1);
    // The switch concerns label frames, so the label rebuilds exactly once and the button not at
    // all.
    QCOMPARE(buttonRebuilder->builds(), buttonBuilds);
    // Picks a theme other than the current one, whichever that is: dark goes to light, the others
    // go to dark. The checks after it ask for more builds but not for an exact number.
    f.theme().changeTheme(f.theme().themeType() == ThemeType::dark ? ThemeType::light : ThemeType::dark);
    QVERIFY(rebuilder->builds() > labelBuilds + 1);
    QVERIFY(buttonRebuilder->builds() > buttonBuilds);
}

// An invalid colour in the last column means that no frame is expected. "PIC" in a record is a
// marker which buttonLooks() replaces with real picture data, so that the rows stay readable.
void TestElementWidgets::buttonLooks_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("look");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("frame");
    const int standart = int(ThemeType::standart), light = int(ThemeType::light), dark = int(ThemeType::dark);
    const int text = int(ButtonWidget::Look::Text), child = int(ButtonWidget::Look::ChildPicture),
              own = int(ButtonWidget::Look::OwnPicture);
    QTest::newRow("dark text button: blue substituted")
        << dark << json({{"Text", "Сохранить"}, {"Back-color", "000:128:255"}}) << text << QColor(107, 147, 245)
        << QColor();
    QTest::newRow("standard text button: own colour")
        << standart << json({{"Text", "Сохранить"}, {"Back-color", "000:128:255"}}) << text << QColor(0, 128, 255)
        << QColor();
    QTest::newRow("light frame") << light << json({{"Text", "Ок"}, {"Back-color", "Белый"}, {"DrawFrame", "1"}}) << text
                                 << QColor(Qt::white) << QColor(107, 147, 245);
    QTest::newRow("standard frame") << standart << json({{"Text", "Ок"}, {"DrawFrame", "1"}}) << text
                                    << QColor(Qt::black) << QColor(0xFF448AFF);
    // In the dark theme the background of a picture button depends on the "Painting" word and not
    // on the sent colour: the next row sends red and still expects the theme's 0x34425F. In the
    // standard theme the sent yellow is kept.
    QTest::newRow("own picture, dark, painted light")
        << dark << json({{"RCDATA", "PIC"}, {"Painting", "светлым"}}) << own << QColor(0xFF3D4F75) << QColor();
    QTest::newRow("own picture, dark, other painting")
        << dark << json({{"RCDATA", "PIC"}, {"Back-color", "Красный"}}) << own << QColor(0xFF34425F) << QColor();
    QTest::newRow("own picture, standard: own back colour")
        << standart << json({{"RCDATA", "PIC"}, {"Back-color", "Желтый"}}) << own << QColor(Qt::yellow) << QColor();
    // The picture sits in a nested object here, not in the button's own "RCDATA", and that is what
    // makes the look a child picture.
    QTest::newRow("child picture")
        << light
        << json({{"Img", QJsonObject{{"Type", "TImage"}, {"RCDATA", "PIC"}, {"Width", "10"}, {"Height", "10"}}}})
        << child << QColor(Qt::white) << QColor();
}

// Returns a PNG as base64 text, the form in which records carry pictures. A 4 by 4 square covers
// pixels 2 to 5 of an 8 by 8 transparent image, so (3, 3) has the colour and (0, 0) stays
// transparent; pictureTint() reads both points.
static QString picture(QColor colour = Qt::black)
{
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.fillRect(2, 2, 4, 4, colour);
    // The painter is finished before the image is saved, so that the saved data holds the square.
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

void TestElementWidgets::buttonLooks()
{
    QFETCH(int, theme);
    QFETCH(QByteArray, record);
    QFETCH(int, look);
    QFETCH(QColor, background);
    QFETCH(QColor, frame);
    record.replace("PIC", picture().toLatin1());
    // Puts a common position and size at the start of the record. Every opening brace is replaced,
    // so the nested object of the child picture gets them too, ahead of its own width and height.
    // The next line removes the comma that would be left over in an empty object.
    record.replace("{", R"({"Left":"0","Top":"0","Width":"120","Height":"40",)");
    record.replace(",}", "}");
    f.theme().changeTheme(ThemeType(theme));
    ButtonWidget *b = button(record);
    QCOMPARE(int(b->look()), look);
    QCOMPARE(b->background().rgba(), background.rgba());
    QCOMPARE(b->hasFrame(), frame.isValid());
    if (frame.isValid())
        QCOMPARE(b->frameColor().rgba(), frame.rgba());
    // Both picture looks must have decoded an image, whether it came from the button's own data or
    // from the nested object.
    if (look != int(ButtonWidget::Look::Text))
        QVERIFY(!b->picture().isNull());
    // Never the element's name: a picture button without a caption says what it is.
    QCOMPARE(b->accessibleName(),
             b->element().text.isEmpty() ? QStringLiteral("Кнопка-рисунок") : b->element().text.toString());
}

// The pictures start out black, so black in the last column means that no tint was applied. An
// empty word never reaches "Font-color": the first row sends red and still expects black.
void TestElementWidgets::pictureTint_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<QString>("paintingPic");
    QTest::addColumn<QString>("fontColor");
    QTest::addColumn<QColor>("colour");
    const int standart = int(ThemeType::standart), dark = int(ThemeType::dark);
    QTest::newRow("no tint") << dark << ""
                             << "Красный" << QColor(Qt::black);
    QTest::newRow("theme tint in dark") << dark << "подТему"
                                        << "" << QColor(0xFF6B93F5);
    QTest::newRow("theme tint unchanged in standard") << standart << "подТему"
                                                      << "" << QColor(Qt::black);
    // Any other word tints with the own "Font-color", whatever the word names.
    QTest::newRow("own colour in standard") << standart << "1"
                                            << "Красный" << QColor(Qt::red);
    QTest::newRow("own colour in dark") << dark << "1"
                                        << "Красный" << QColor(Qt::red);
    // The two fields name different colours on purpose. The result is a green, which shows that
    // the tint is taken from "Font-color" and not from the word in "PaintingPic".
    QTest::newRow("colour word is not the tint") << dark << "Красный"
                                                 << "Зеленый" << QColor(0xFF00D678);
}

void TestElementWidgets::pictureTint()
{
    QFETCH(int, theme);
    QFETCH(QString, paintingPic);
    QFETCH(QString, fontColor);
    QFETCH(QColor, colour);
    f.theme().changeTheme(ThemeType(theme));
    ButtonWidget *b = button(json({{"Width", "60"},
                                   {"Height", "40"},
                                   {"RCDATA", picture()},
                                   {"PaintingPic", paintingPic},
                                   {"Font-color", fontColor},
                                   {"Text", "Сохранить"}}));
    const QImage pic = b->picture();
    // Point (3, 3) lies inside the square made by picture(), and (0, 0) lies outside it. A tint
    // that filled the whole image would fail the second check.
    QCOMPARE(pic.pixelColor(3, 3).rgb(), colour.rgb());
    // Transparency is kept.
    QCOMPARE(pic.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(b->textFont().pixelSize(), 14);
    // With both a picture and a caption the text must start at or after the right edge of the
    // picture, so they cannot overlap.
    QVERIFY(b->textRect().left() >= b->pictureRect().right());
}

// The expected size is left, top, width and height joined by commas, as the record gives them. The
// "Name" in the query is percent-encoded UTF-8, with a space written as %20.
void TestElementWidgets::tapsSendElementEvents_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("size");
    QTest::newRow("label with its tag")
        << "label"
        << json({{"Left", "5"}, {"Top", "6"}, {"Width", "120"}, {"Height", "30"}, {"Text", "Метка"}, {"Tag", "17"}})
        << "Label1" << QByteArray("Name=Label1") << QByteArray("17") << QByteArray("5,6,120,30");
    // The record has neither position, size nor tag, so this row pins the defaults: size
    // 0,0,100,20 and tag 0.
    QTest::newRow("label with default tag and size texts as sent")
        << "label" << json({{"Text", "Метка"}}) << "Метка 2" << QByteArray("Name=%D0%9C%D0%B5%D1%82%D0%BA%D0%B0%202")
        << QByteArray("0") << QByteArray("0,0,100,20");
    QTest::newRow("wrapped label: whole box taps")
        << "label"
        << json({{"Left", "0"}, {"Top", "0"}, {"Width", "200"}, {"Height", "40"}, {"WordWrap", "1"}, {"Text", "x"}})
        << "Wrapped" << QByteArray("Name=Wrapped") << QByteArray("0") << QByteArray("0,0,200,40");
    // The left edge is sent as "10.5". Rounding to whole pixels for the screen must not leak into
    // what the server gets.
    QTest::newRow("button sends tag 0")
        << "button" << json({{"Left", "10.5"}, {"Top", "20"}, {"Width", "80"}, {"Height", "30"}, {"Text", "Ок"}})
        << "Button1" << QByteArray("Name=Button1") << QByteArray("0") << QByteArray("10.5,20,80,30");
    QTest::newRow("picture button")
        << "button" << json({{"Left", "0"}, {"Top", "0"}, {"Width", "80"}, {"Height", "30"}, {"RCDATA", picture()}})
        << "Pic" << QByteArray("Name=Pic") << QByteArray("0") << QByteArray("0,0,80,30");
}

void TestElementWidgets::tapsSendElementEvents()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, record);
    QFETCH(QString, name);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, size);
    QWidget *w = kind == u"label" ? static_cast<QWidget *>(label(record, name)) : button(record, QString(), name);
    // A point near the top left corner is used because a label without wrapping takes taps just on
    // its text, which starts at the left edge in these rows.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(2, 2));
    const RecordedRequest r = nextEvent();
    QCOMPARE(r.method, QByteArray("GET"));
    QCOMPARE(r.path, QByteArray("/mobile~forms/ElementEvent"));
    QCOMPARE(r.query, query);
    QCOMPARE(r.header("SectionID"), QByteArray("S1"));
    QCOMPARE(r.header("Tag"), tag);
    QCOMPARE(r.header("Size"), size);
    QVERIFY(!r.hasHeader("Checked"));
    QCOMPARE(r.header("ZHT"), QByteArray("1"));
}

// A tap on such a button opens a notice instead of sending its event. The notice is closed before
// the next tap, and the second button proves that the event path itself works.
void TestElementWidgets::mobileNotEditShowsNotice()
{
    ButtonWidget *b = button(json({{"Width", "80"}, {"Height", "30"}, {"Text", "Изменить"}, {"MobileNotEdit", "1"}}));
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    auto *d = qobject_cast<AlertDialog *>(f.nav->topOverlay());
    QVERIFY(d);
    QCOMPARE(d->objectName(), QStringLiteral("mobileNotEdit"));
    d->done();
    // Nothing was sent: the next request is the one of another button.
    ButtonWidget *other = button(json({{"Top", "40"}, {"Width", "80"}, {"Height", "30"}, {"Text", "Ок"}}), QString(),
                                 QStringLiteral("Other"));
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(nextEvent().query, QByteArray("Name=Other"));
    QCOMPARE(f.server->requests().size(), 1);
}

// "Раздел" holds "Подраздел", which holds the leaf "Leaf3"; "Пункт" stands beside "Раздел" at the
// top. The key of an item and its "Name" differ for the leaves (key "D", name "Leaf1"), so the
// tests can tell which of the two is sent.
static PopupMenu threeLevelMenu()
{
    return recordFrom<PopupMenu>(
        json({{"Type", "TPopupMenu"},
              {"Name", "pm"},
              {"A", QJsonObject{{"Type", "TMenuItem"},
                                {"Caption", "Раздел"},
                                {"Name", "A"},
                                {"B", QJsonObject{{"Type", "TMenuItem"},
                                                  {"Caption", "Подраздел"},
                                                  {"Name", "B"},
                                                  {"C", QJsonObject{{"Type", "TMenuItem"},
                                                                    {"Caption", "Пункт глубоко"},
                                                                    {"Name", "Leaf3"}}}}}}},
              {"D", QJsonObject{{"Type", "TMenuItem"}, {"Caption", "Пункт"}, {"Name", "Leaf1"}}}}));
}

void TestElementWidgets::popupMenuChain()
{
    LabelWidget *w =
        label(json({{"Width", "200"}, {"Height", "30"}, {"WordWrap", "1"}, {"Text", "Меню"}, {"Tag", "17"}}),
              QStringLiteral("Label1"), 410, threeLevelMenu());
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(20, 10));
    // The tap position is kept in screen coordinates, while the click was given in the label's
    // own, hence the mapping.
    QCOMPARE(w->tapPosition(), w->mapToGlobal(QPoint(20, 10)));
    QMenu *root = nullptr;
    // The menu may appear only after events have run, so the pointer is assigned inside the
    // condition, which is tried again until it is set.
    QTRY_VERIFY((root = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    QCOMPARE(root->actions().size(), 2);
    QCOMPARE(root->actions().at(0)->text(), QStringLiteral("Раздел"));
    QVERIFY(root->actions().at(0)->menu());
    QCOMPARE(root->actions().at(1)->text(), QStringLiteral("Пункт"));
    // Down to the third level by keyboard, then choose the leaf.
    QTest::keyClick(root, Qt::Key_Down);
    QTest::keyClick(root, Qt::Key_Right);
    QMenu *second = nullptr;
    // The root menu stays the active popup until its submenu opens, so a non-null popup is not
    // enough: it also has to be a different one. The third level is awaited in the same way.
    QTRY_VERIFY((second = qobject_cast<QMenu *>(QApplication::activePopupWidget())) && second != root);
    QTest::keyClick(second, Qt::Key_Down);
    QTest::keyClick(second, Qt::Key_Right);
    QMenu *third = nullptr;
    QTRY_VERIFY((third = qobject_cast<QMenu *>(QApplication::activePopupWidget())) && third != second);
    QCOMPARE(third->actions().at(0)->text(), QStringLiteral("Пункт глубоко"));
    QTest::keyClick(third, Qt::Key_Down);
    QTest::keyClick(third, Qt::Key_Return);
    const RecordedRequest r = nextEvent();
    // The request names the chosen item, while "Sender" and "Tag" come from the label that opened
    // the menu. The count at the end shows that the tap which opened the menu sent no event of its
    // own.
    QCOMPARE(r.query, QByteArray("Name=Leaf3"));
    QCOMPARE(r.header("Sender"), QByteArray("Label1"));
    QCOMPARE(r.header("Tag"), QByteArray("17"));
    QVERIFY(!r.hasHeader("Checked"));
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(f.server->requests().size(), 1);
}

void TestElementWidgets::popupMenuOfButtonByLongPress()
{
    ButtonWidget *b = button(json({{"Width", "80"}, {"Height", "30"}, {"Text", "Ещё"}, {"MobileNotEdit", "1"}}),
                             QString(), QStringLiteral("Btn"), 410, threeLevelMenu());
    // A tap shows the notice, not the menu.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(qobject_cast<AlertDialog *>(f.nav->topOverlay()));
    f.nav->topOverlay()->done();
    // A long press opens the menu whatever "MobileNotEdit" says.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    QMenu *menu = nullptr;
    // The mouse button is still held here, and the wait lets the long-press time run out. The
    // release comes after the menu is up and must not count as a tap, which would bring the notice
    // back.
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!qobject_cast<AlertDialog *>(f.nav->topOverlay()));
    // Index 1 is the top-level leaf "Leaf1". It is triggered directly, as moving through the menu
    // by keyboard is covered by popupMenuChain().
    menu->actions().at(1)->trigger();
    const RecordedRequest r = nextEvent();
    QCOMPARE(r.query, QByteArray("Name=Leaf1"));
    QCOMPARE(r.header("Sender"), QByteArray("Btn"));
    QCOMPARE(r.header("Tag"), QByteArray("0"));
}

// A menu without items is not the same as no menu. The tap still opens an empty popup and does not
// fall back to the label's own event, so the request of the second label is the only one.
void TestElementWidgets::emptyMenuSendsNothing()
{
    PopupMenu empty = recordFrom<PopupMenu>(json({{"Type", "TPopupMenu"}, {"Name", "pm"}}));
    LabelWidget *w = label(json({{"Width", "200"}, {"Height", "30"}, {"WordWrap", "1"}, {"Text", "Пусто"}}),
                           QStringLiteral("L"), 410, empty);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    QVERIFY(menu->actions().isEmpty());
    menu->close();
    LabelWidget *plain =
        label(json({{"Top", "40"}, {"Width", "200"}, {"Height", "30"}, {"WordWrap", "1"}, {"Text", "x"}}),
              QStringLiteral("Plain"));
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(nextEvent().query, QByteArray("Name=Plain"));
    QCOMPARE(f.server->requests().size(), 1);
}

void TestElementWidgets::popupMenuLeavesWithItsPage_data()
{
    QTest::addColumn<bool>("picture");
    QTest::newRow("element menu") << false;
    QTest::newRow("picture menu") << true;
}

// A menu is a window of its own: it stands on the client's window and goes
// when its page leaves (a back arrow pressed by a screen reader, a page
// pushed by the server), not over the next page.
void TestElementWidgets::popupMenuLeavesWithItsPage()
{
    QFETCH(bool, picture);
    LabelWidget *w = label(json({{"Width", "200"}, {"Height", "30"}, {"WordWrap", "1"}, {"Text", "Меню"}}),
                           QStringLiteral("Label1"), 410, threeLevelMenu());
    // The picture row opens the menu by calling the function directly with a screen position,
    // without a tap on the label.
    if (picture)
        popup_menu_dialog::show(w, w->mapToGlobal(QPoint(20, 10)));
    else
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(20, 10));
    // The menu is expected to be destroyed when its page leaves. QPointer turns null at that
    // moment, so the check below can be made without reading a deleted object.
    QPointer<QMenu> menu;
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    QVERIFY(menu->windowHandle());
    // The transient parent ties the popup to the client's window for the window system, so it
    // stands over that window and not on its own.
    QCOMPARE(menu->windowHandle()->transientParent(), f.nav->windowHandle());
    f.nav->push(new QWidget);
    QTRY_VERIFY(!f.page->isVisible());
    // Hiding the menu would not be enough: the pointer turns null only when the menu is deleted.
    // No item was chosen, so no request may have been sent either.
    QTRY_VERIFY(!menu);
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(f.server->requests().size(), 0);
}

// With wrapping on, the last shown line carries a trailing space, and the expected lists include
// it. A break at the end therefore gives a second line that holds nothing but that space.
void TestElementWidgets::labelLineBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("\\n breaks") << "первая\nвторая" << QStringList{"первая", "вторая "};
    QTest::newRow("\\r\\n breaks, nothing left over") << "первая\r\nвторая" << QStringList{"первая", "вторая "};
    QTest::newRow("empty line between") << "а\n\nб" << QStringList{"а", "", "б "};
    QTest::newRow("break at the end") << "а\n" << QStringList{"а", " "};
}

void TestElementWidgets::labelLineBreaks()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    LabelWidget *w = label(json({{"Width", "300"}, {"Height", "200"}, {"WordWrap", "1"}, {"Text", text}}));
    QCOMPARE(w->shownLines(), lines);
    // The same text without wrapping is laid out by other rules, so just one thing is checked
    // here: no carriage return is left in a shown line.
    LabelWidget *plain = label(json({{"Width", "300"}, {"Height", "200"}, {"Text", text}}));
    for (const QString &line : plain->shownLines())
        QVERIFY(!line.contains(u'\r'));
}

void TestElementWidgets::longPressWithoutMenuDoesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("label") << "label";
    QTest::newRow("button") << "button";
}

// Presses for longer than the long-press time on an element without a menu: no popup and no
// request may follow, and the release must not turn into a tap. The last click shows that the same
// widget still answers to a plain tap afterwards.
void TestElementWidgets::longPressWithoutMenuDoesNothing()
{
    QFETCH(QString, kind);
    const QByteArray record = json({{"Width", "100"}, {"Height", "30"}, {"WordWrap", "1"}, {"Text", "Держать"}});
    QWidget *w = kind == u"label" ? static_cast<QWidget *>(label(record, "Held")) : button(record, QString(), "Held");
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 5));
    // Held past the long-press time: the gesture itself (a release that
    // still counted as a tap would send "Held" below).
    QTest::qWait(kLongPressMs * 2);
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!QApplication::activePopupWidget());
    // Nothing was sent: the only request is the one of another element's tap.
    QWidget *other = kind == u"label" ? static_cast<QWidget *>(label(record, "Other"))
                                      : button(record, QString(), "Other");
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(f.server->waitForRequests(1));
    // Settling before the count gives a late second request a chance to show up; counting at once
    // could miss it.
    f.settle();
    QCOMPARE(f.server->requests().size(), 1);
    QCOMPARE(f.server->requests().first().query, QByteArray("Name=Other"));
    // A plain tap still sends.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(nextEvent().query, QByteArray("Name=Held"));
}

// The widgets get events while they are being made; none may read a member
// that is not set yet (memory that held something else shows it).
void TestElementWidgets::madeOverStaleMemory()
{
    {
        // The buffer has the size and alignment of the widget and is filled with a non-zero
        // pattern. A member read before it is set then holds 0xA5 bytes and not a zero that would
        // happen to look right.
        alignas(LabelWidget) unsigned char buffer[sizeof(LabelWidget)];
        std::memset(buffer, 0xA5, sizeof buffer);
        // Unlike label(), this passes the host to the constructor, so the widget already has a
        // parent while it is being made. Construction must end with exactly one build.
        auto *w = new (buffer)
            LabelWidget(f.context.get(), recordFrom<FLabel>(json({{"Text", "x"}}), "L"), 410, noMenu(), host());
        QCOMPARE(w->findChild<ElementRebuilder *>()->builds(), 1);
        // Placement new needs an explicit destructor call, as the memory is on the stack and must
        // not be deleted. It also takes the widget off its host, which has to happen before the
        // buffer goes out of scope.
        w->~LabelWidget();
    }
    {
        alignas(ButtonWidget) unsigned char buffer[sizeof(ButtonWidget)];
        std::memset(buffer, 0xA5, sizeof buffer);
        // The same check for the button, whose constructor takes the parent's anchors as well;
        // they are empty here.
        auto *w = new (buffer) ButtonWidget(f.context.get(), QString(), recordFrom<FButton>(json({{"Text", "x"}}), "B"),
                                            410, noMenu(), host());
        QCOMPARE(w->findChild<ElementRebuilder *>()->builds(), 1);
        w->~ButtonWidget();
    }
}

// Creates the application object that widgets need and runs the tests. The moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestElementWidgets)
#include "tst_element_widgets.moc"
