// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOption>
#include <QThreadPool>
#include <QWheelEvent>
#include <QTest>

#include "form_widgets/category_panel_widget.h"
#include "form_widgets/check_box_widget.h"
#include "form_widgets/gradient_panel_widget.h"
#include "form_widgets/element_picture.h"
#include "form_widgets/element_style.h"
#include "form_widgets/image_widget.h"
#include "form_widgets/memo_widget.h"
#include "form_widgets/radio_button_widget.h"
#include "form_widgets/shape_widget.h"
#include "form_widgets/tabbed_pages_widget.h"
#include "form_widgets/test_scroll.h"
#include "form_widgets/text_dialog.h"
#include "form_widgets/widget_list.h"
#include "data_parsers/logger.h"
#include "json_models/personal_account_model.h"
#include "rendering_fixture.h"
#include "ui/keyboard_focus.h"
#include "support/test_env.h"

namespace {

// Builds a square PNG as Base64 text, the form in which a record's RCDATA carries a picture. The
// colour fills the middle half and the rest stays transparent: with side 8 the painted part is the
// 4 by 4 square from pixel 2 to pixel 5. Tests rely on both zones, the centre to see a tint and
// pixel (0, 0) to see that transparency survived.
QString picture(QColor colour = Qt::black, int side = 8)
{
    QImage img(side, side, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.fillRect(side / 4, side / 4, side / 2, side / 2, colour);
    // The painter is ended before the image is saved, so that painting on it is finished when the
    // PNG is written.
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// A form of the given entries, as the section reply carries it.
PAForm formOf(const QByteArray &entries, const QByteArray &width = "410")
{
    // The entries are spliced in as raw JSON text after a trailing comma, so they must be one or
    // more "key":{...} pairs joined by commas, with no comma before or after. An empty argument
    // would leave the comma hanging before the closing braces and make the reply invalid JSON.
    // Every other form field has a fixed value here, apart from the width.
    const QByteArray reply =
        R"({"Name":"N","Form":{"Type":"TForm","Width":")" + width +
        R"(","Height":"600","Left":"0","Top":"0","Font-name":"PT Sans","Font-size":"12","Font-style":"",)"
        R"("Font-color":"","Back-color":"","Anchors":"лево,верх","OnOpen":"",)" +
        entries + "}}";
    // A reply that does not decode is logged and an empty form is returned, so the failure appears
    // in the caller's own checks, with the reason in the warning above them.
    const auto r = decodeForm(reply);
    if (!r.ok()) {
        qWarning() << r.error();
        return PAForm();
    }
    return r.value().form;
}

// Gives one "key":{...} pair for formOf and layOut; callers put the commas between pairs
// themselves. The value is serialised as JSON, but the key is pasted in without escaping, so it
// must hold no quote or backslash.
QByteArray entry(const QByteArray &key, const QJsonObject &o)
{
    return '"' + key + "\":" + QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Renders the widget with its children into an image and reads one pixel. The point is in image
// pixels, which match widget coordinates when the device pixel ratio is 1.
QColor pixel(QWidget *w, QPoint at) { return w->grab().toImage().pixelColor(at); }

// The counterpart of picture for an image made by the caller. The format can be changed because
// the size limit on pictures is tried with a BMP as well as with PNGs.
QString encoded(const QImage &image, const char *format = "PNG")
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, format);
    return QString::fromLatin1(bytes.toBase64());
}

// The colour counts for the colour formats; a mono image is filled with pixel value 0 whatever
// colour is passed. Mono spends one bit on a pixel, so a test image 16384 pixels long takes about
// 2 KB before encoding.
QImage filled(QSize size, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    if (format == QImage::Format_Mono)
        image.fill(0);
    else
        image.fill(colour);
    return image;
}

} // namespace

// Drives the form widgets by two routes that share one fixture. make builds a single widget
// straight from a record through the factory, which suits checks of place, colour and clicks.
// layOut sends whole form entries through decoding and layout, which is needed as soon as a
// container must hold children. A slot whose name ends in _data fills the table for the slot of
// the same name, and the row's tag can be read back with QTest::currentDataTag.
class TestFormElements : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    // Qt Test calls init and cleanup around each data row, not once per function, so a theme
    // change or a stored field value in one row is followed by tearDown and setUp before the next
    // row runs.
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void placement_data();
    void placement();
    void hiddenLetTapsThrough();
    void pictures_data();
    void pictures();
    void pictureMenu();
    void pictureFollowsTheme();
    void largePictures_data();
    void largePictures();
    void pictureMemory();
    void widgetGoneBeforeItsPicture();
    void panelColours_data();
    void panelColours();
    void shapeLooks_data();
    void shapeLooks();
    void captionColours_data();
    void captionColours();
    void toggleClicks_data();
    void toggleClicks();
    void checkBoxTextTakesNoClick();
    void panelTaps();
    void panelChildTaps_data();
    void panelChildTaps();
    void memoOpensTextDialog();
    void tabPagesInIndexOrder();
    void tabSelectionSurvivesRebuilds();
    void categoryPanelsOpenAndClose();
    void closedContentMadeOnFirstOpen_data();
    void closedContentMadeOnFirstOpen();
    void panelScrollsBothWays();
    void unreadableContainerStaysEmpty_data();
    void unreadableContainerStaysEmpty();
    void scrollTestSheet();

private:
    QWidget *host();
    QWidget *make(const QString &kind, const QJsonObject &record, const QString &name = "E1", double formWidth = 410);
    // Lays the entries out with the real widgets onto the page.
    WidgetListPtr layOut(const QByteArray &entries, const QByteArray &width = "410");
    template <class W>
    W *first(const WidgetListPtr &list);
    RecordedRequest nextEvent();

    // Shared by the helpers and the tests: it supplies the host widget, the application context,
    // the form with its fields, the theme, the navigator and the server that records requests. It
    // is a plain member, so its state is renewed through setUp and tearDown and not by
    // construction.
    RenderingFixture f;
};

QWidget *TestFormElements::host() { return f.host(); }

// Turns the record into JSON text, reads it back as the typed record for the kind, and calls the
// matching factory method. The name argument reaches image, check box and gradient panel; the
// other kinds can take a name just from the record's own "Name". Containers are made without
// children here. An unknown kind gives null, which is why callers check the result first.
QWidget *TestFormElements::make(const QString &kind, const QJsonObject &record, const QString &name, double formWidth)
{
    FormWidgetFactory factory;
    AppContext *c = f.context.get();
    const QByteArray text = json(record);
    QWidget *w = nullptr;
    if (kind == u"image")
        w = factory.image(c, recordFrom<FImage>(text, name), formWidth);
    else if (kind == u"memo")
        w = factory.memo(c, recordFrom<FMemo>(text), formWidth);
    else if (kind == u"shape")
        w = factory.shape(c, recordFrom<FShape>(text), formWidth);
    else if (kind == u"check")
        w = factory.checkBox(c, recordFrom<FSectionCheckBox>(text, name), formWidth);
    else if (kind == u"radio")
        w = factory.radioButton(c, recordFrom<FRadioButton>(text), formWidth);
    else if (kind == u"gradient")
        w = factory.gradientPanel(c, recordFrom<FGradientPanel>(text, name), formWidth, 0, 0, newWidgetList(),
                                  noMenu());
    else if (kind == u"tabs")
        w = factory.tabbedPages(c, recordFrom<FTabbedPages>(text), formWidth, {});
    else if (kind == u"category")
        w = factory.categoryPanelGroup(c, recordFrom<FCategoryPanelGroup>(text), formWidth, {});
    // Setting a parent hides a widget, so show has to come after it. The host owns the widget from
    // here on and the caller must not keep it beyond the host.
    if (w) {
        w->setParent(host());
        w->show();
    }
    return w;
}

// Decodes the entries into a form, lets the form's layout fill a new list, and shows that list in
// a host widget that covers the page. The same width text serves as the form's own Width and as
// the width given to the layout. A layout error is logged, not returned, so callers check the list
// for what they expect. Each call adds another covering host, so a second call puts its widgets
// above those of the first.
WidgetListPtr TestFormElements::layOut(const QByteArray &entries, const QByteArray &width)
{
    PAForm form = formOf(entries, width);
    WidgetListPtr list = newWidgetList();
    const LayoutResult r = f.form().layout().loadOutPutList(form, list, form.popupMenu, width.toDouble());
    if (!r.ok())
        qWarning() << r.error();
    auto *h = new WidgetListHost(host());
    h->setGeometry(host()->rect());
    h->setList(list);
    h->show();
    return list;
}

// Walks the list in order and returns the first widget that casts to W, or null when there is
// none. It looks at the list's own entries and not at their children, so a widget inside a panel
// has to be found with findChild. A base class works too: ToggleWidget matches a check box as well
// as a radio button.
template <class W>
W *TestFormElements::first(const WidgetListPtr &list)
{
    for (QWidget *w : list->widgets()) {
        if (auto *found = qobject_cast<W *>(w))
            return found;
    }
    return nullptr;
}

RecordedRequest TestFormElements::nextEvent() { return f.nextRequest(); }

// The expected boxes follow from a page 410 wide. The formWidth column is the design width: at 410
// nothing moves or stretches, at 310 there are 100 spare units to hand out, and at 205 the scale
// is 2. How the spare width is used depends on Anchors, where "лево" is left, "право" is right and
// "верх" is top.
void TestFormElements::placement_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<double>("formWidth");
    QTest::addColumn<QRect>("box");
    const QJsonObject base{{"Left", "10"}, {"Top", "20"}, {"Width", "100"}, {"Height", "60"}, {"Anchors", "лево,верх"}};
    // Copies the base record and overrides or adds the given keys, since insert replaces the value
    // of a key that is already there. Each row therefore shows just what differs from the box at
    // (10, 20) of size 100 by 60.
    auto with = [&base](std::initializer_list<std::pair<const char *, const char *>> more) {
        QJsonObject o = base;
        for (const auto &[k, v] : more)
            o.insert(QString::fromUtf8(k), QString::fromUtf8(v));
        return o;
    };
    QTest::newRow("image keeps its place") << "image" << base << 410.0 << QRect(10, 20, 100, 60);
    // Tied to both sides, the image keeps its left edge and takes the spare 410 - 310 = 100 as
    // width, so 100 becomes 200.
    QTest::newRow("image stretched both sides")
        << "image" << with({{"Anchors", "лево,право"}}) << 310.0 << QRect(10, 20, 200, 60);
    // With no anchor at all the spare 100 goes to the position and not to the size: left 10
    // becomes 110 and the width stays 100.
    QTest::newRow("memo without anchors moves")
        << "memo" << with({{"Anchors", ""}}) << 310.0 << QRect(110, 20, 100, 60);
    // The border is taken off all four sides: left 10 + 5 = 15, top 20 + 5 = 25, width 100 - 10 =
    // 90, height 60 - 10 = 50. In the next row the stretch comes first, so the width is 100 + 100
    // - 10 = 190.
    QTest::newRow("gradient panel inside its border")
        << "gradient" << with({{"BorderWidth", "5"}}) << 410.0 << QRect(15, 25, 90, 50);
    QTest::newRow("gradient panel stretched inside its border")
        << "gradient" << with({{"BorderWidth", "5"}, {"Anchors", "лево,право"}}) << 310.0 << QRect(15, 25, 190, 50);
    // A check box starts one record width left of its place and is three widths wide: 100 - 20 =
    // 80 and 3 * 20 = 60. The click tests below depend on this, because the position inside the
    // widget decides whether the box or the caption is hit.
    QTest::newRow("check box one width left, three wide")
        << "check" << with({{"Width", "20"}, {"Left", "100"}, {"Anchors", "лево"}}) << 410.0 << QRect(80, 20, 60, 60);
    QTest::newRow("radio button one and a half wide")
        << "radio" << with({{"Width", "20"}, {"Left", "100"}, {"Anchors", "лево"}}) << 410.0 << QRect(100, 20, 30, 60);
    QTest::newRow("tabbed pages") << "tabs" << with({{"Anchors", "право"}}) << 310.0 << QRect(110, 20, 100, 60);
    QTest::newRow("category group") << "category" << base << 410.0 << QRect(10, 20, 100, 60);
    QTest::newRow("rectangle") << "shape" << with({{"ShapeType", "прямоугольник"}}) << 410.0 << QRect(10, 20, 100, 60);
    // The side is the shorter of width and height, here 40, and the square sits in the middle of
    // the longer direction: 10 + (100 - 40) / 2 = 40.
    QTest::newRow("square centred across")
        << "shape" << with({{"ShapeType", "квадрат"}, {"Top", "0"}, {"Height", "40"}, {"Anchors", "лево"}}) << 410.0
        << QRect(40, 0, 40, 40);
    // At design width 205 the scale is 410 / 205 = 2. The offset is reckoned with the doubled
    // side, (100 - 2 * 40) / 2 = 10, though the box itself stays 40 by 40. The rounded square and
    // the circle below leave the scale out and get (100 - 40) / 2 = 30.
    QTest::newRow("square centred down, scaled twice")
        << "shape" << with({{"ShapeType", "квадрат"}, {"Top", "0"}, {"Width", "40"}, {"Height", "100"}}) << 205.0
        << QRect(10, 10, 40, 40);
    QTest::newRow("round square centred down, no scale")
        << "shape" << with({{"ShapeType", "скругленный_квадрат"}, {"Top", "0"}, {"Width", "40"}, {"Height", "100"}})
        << 205.0 << QRect(10, 30, 40, 40);
    QTest::newRow("circle centred down, no scale")
        << "shape" << with({{"ShapeType", "круг"}, {"Top", "0"}, {"Width", "40"}, {"Height", "100"}}) << 205.0
        << QRect(10, 30, 40, 40);
    // Here the form is wider than the page, so the stretch is negative: 100 + (410 - 600) = -90. A
    // width that would fall below zero is replaced by the record's own 100.
    QTest::newRow("rectangle squeezed to nothing takes its design width")
        << "shape" << with({{"ShapeType", "прямоугольник"}, {"Anchors", "лево,право"}}) << 600.0
        << QRect(10, 20, 100, 60);
    // Shape names are compared with their case. "Круг" does not match "круг", so the shape keeps
    // the full 100 by 60 box where a circle would be reduced to a centred 60 by 60.
    QTest::newRow("another case of circle is a rectangle")
        << "shape" << with({{"ShapeType", "Круг"}}) << 410.0 << QRect(10, 20, 100, 60);
}

void TestFormElements::placement()
{
    QFETCH(QString, kind);
    QFETCH(QJsonObject, record);
    QFETCH(double, formWidth);
    QFETCH(QRect, box);
    QWidget *w = make(kind, record, "E1", formWidth);
    QVERIFY(w);
    QCOMPARE(w->geometry(), box);
}

// The record has a handler, a caption and a checked state, so a widget that stays silent does so
// because of Visible "0" and not for want of something to do. Each kind must let the mouse through
// and have no accessible name. Tabs, shapes and check boxes must also shrink to zero size; for the
// other kinds the size is not tested.
void TestFormElements::hiddenLetTapsThrough()
{
    const QJsonObject hidden{{"Left", "0"},    {"Top", "0"},          {"Width", "100"},  {"Height", "40"},
                             {"Visible", "0"}, {"EventHandler", "h"}, {"Text", "Скрыт"}, {"Checked", "1"}};
    for (const char *kind : {"image", "memo", "gradient", "check", "radio", "tabs", "category", "shape"}) {
        QWidget *w = make(kind, hidden, QString("Hidden_") + kind);
        QVERIFY2(w, kind);
        QVERIFY2(w->testAttribute(Qt::WA_TransparentForMouseEvents), kind);
        QVERIFY2(w->accessibleName().isEmpty(), kind);
        if (QString(kind) == u"tabs" || QString(kind) == u"shape" || QString(kind) == u"check")
            QCOMPARE(w->size(), QSize(0, 0));
    }
    // A click on the spot reaches nothing of them.
    QTest::mouseClick(host(), Qt::LeftButton, {}, QPoint(5, 5));
    // Pending events are run before the count is taken, so that a request queued by the click
    // would have had its chance to go out.
    QCoreApplication::processEvents();
    QCOMPARE(f.server->requests().size(), 0);
    QVERIFY(!f.nav->topOverlay());
}

// The row tags are part of the test. pictures looks for "icon" in a tag to expect the
// not-supported icon, and for "primary" to compare with the theme's colour, which is why those
// rows can leave the centre colour invalid. A renamed row can lose its check without failing.
void TestFormElements::pictures_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<QString>("paintingPic");
    QTest::addColumn<QString>("backColor");
    QTest::addColumn<QString>("rcdata");
    QTest::addColumn<QColor>("centre"); // invalid: the not-supported icon
    const int standart = int(ThemeType::standart), light = int(ThemeType::light), dark = int(ThemeType::dark);
    const QString red = picture(Qt::red);
    QTest::newRow("as it is") << dark << ""
                              << "000:255:000" << red << QColor(Qt::red);
    QTest::newRow("by the theme: standard keeps it") << standart << "подТему"
                                                     << "000:255:000" << red << QColor(Qt::red);
    QTest::newRow("by the theme: light tints primary") << light << "подТему"
                                                       << "000:255:000" << red << QColor();
    // Three colours keep the sources apart: the picture is red, Back-color is green and Font-color
    // is set to blue in pictures. A green centre therefore shows that the tint came from
    // Back-color.
    QTest::newRow("own colour: Back-color, not Font-color") << standart << "1"
                                                            << "000:255:000" << red << QColor(0, 255, 0);
    QTest::newRow("own colour \"\" is black") << dark << "1"
                                              << "" << red << QColor(Qt::black);
    // The picture is blue in this row, so a red centre can come from the colour word alone and not
    // from the picture's own pixels.
    QTest::newRow("own colour word") << light << "1"
                                     << "Красный" << picture(Qt::blue) << QColor(Qt::red);
    QTest::newRow("no picture: icon") << standart << ""
                                      << ""
                                      << "" << QColor();
    // A character outside the Base64 alphabet in the middle of the text rejects the whole picture.
    // A line break at the same place, two rows down, is dropped and the picture is drawn.
    QTest::newRow("outside Base64: icon") << standart << ""
                                          << "" << red.left(10) + "*" + red.mid(10) << QColor();
    QTest::newRow("line breaks are removed") << standart << ""
                                             << "" << red.left(10) + "\n" + red.mid(10) << QColor(Qt::red);
    QTest::newRow("no picture format: icon") << standart << ""
                                             << "" << QString("aGVsbG8=") << QColor();
}

// Makes the image widget under the row's theme, so the tint is settled at the first drawing. The
// picture's state is then read in two ways: through the widget's accessors, and from a pixel of
// what it actually paints.
void TestFormElements::pictures()
{
    QFETCH(int, theme);
    QFETCH(QString, paintingPic);
    QFETCH(QString, backColor);
    QFETCH(QString, rcdata);
    QFETCH(QColor, centre);
    f.theme().changeTheme(ThemeType(theme));
    auto *w = qobject_cast<ImageWidget *>(make("image", {{"Left", "0"},
                                                         {"Top", "0"},
                                                         {"Width", "40"},
                                                         {"Height", "40"},
                                                         {"PaintingPic", paintingPic},
                                                         {"Back-color", backColor},
                                                         {"Font-color", "000:000:255"},
                                                         {"RCDATA", rcdata}}));
    QVERIFY(w);
    // An empty RCDATA counts as an icon row by itself; the other failing rows are known by the
    // word in their tag.
    const bool icon = rcdata.isEmpty() || QString(QTest::currentDataTag()).contains("icon");
    QCOMPARE(w->showsNotSupported(), icon);
    // Centred and never enlarged: the 8-pixel picture in the middle of the 40-pixel box.
    if (!icon)
        QCOMPARE(w->pictureRect(), QRectF(16, 16, 8, 8));
    // The picture occupies 16 to 24 in both directions, since (40 - 8) / 2 = 16, and its painted
    // part runs from 18 to 22. The point (20, 20) is therefore inside the coloured square and not
    // on its transparent rim.
    const QColor got = pixel(w, QPoint(20, 20));
    if (QString(QTest::currentDataTag()).contains("primary"))
        QCOMPARE(got.rgb(), f.theme().primarySwatch().base.rgb());
    else if (centre.isValid())
        QCOMPARE(got.rgb(), centre.rgb());
    // Transparent parts stay transparent when tinted.
    if (!icon)
        QCOMPARE(w->picture().pixelColor(0, 0).alpha(), 0);
    if (icon)
        QVERIFY(!w->picture().isNull());
}

// The two widgets differ in one letter of their names. With "Popupmenu" the image has a menu; with
// "popupmenu" it has none and lets the mouse through, so the match minds the case. The record
// itself says nothing about a menu.
void TestFormElements::pictureMenu()
{
    const QJsonObject record{{"Left", "0"}, {"Top", "0"}, {"Width", "40"}, {"Height", "40"}, {"RCDATA", picture()}};
    auto *plain = qobject_cast<ImageWidget *>(make("image", record, "imgpopupmenu1"));
    QVERIFY(!plain->hasMenu());
    QVERIFY(plain->testAttribute(Qt::WA_TransparentForMouseEvents));
    auto *w = qobject_cast<ImageWidget *>(make("image", record, "imgPopupmenu1"));
    QVERIFY(w->hasMenu());
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, 10));
    QMenu *menu = nullptr;
    // The assignment sits inside the polled expression, so each attempt looks up the active popup
    // again and the pointer is set as soon as the check succeeds. The menu need not be open when
    // the click returns.
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    QCOMPARE(menu->objectName(), QString("popUpMenuDialog"));
    QStringList captions;
    QList<int> values;
    for (QAction *a : menu->actions()) {
        captions << a->text();
        values << a->data().toInt();
        QVERIFY(!a->icon().isNull());
    }
    QCOMPARE(captions, QStringList({"Изменить", "Отправить", "Удалить"}));
    QCOMPARE(values, QList<int>({1, 2, 3}));
    // The entry is triggered directly and the popup is then closed by hand. The closing wait makes
    // sure that no popup is left to take the input of a later test. Choosing the last entry,
    // "Удалить", sends no request.
    menu->actions().at(2)->trigger();
    menu->close();
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCoreApplication::processEvents();
    QCOMPARE(f.server->requests().size(), 0);
}

// One widget is taken through three themes without being made again. The way back to the standard
// theme matters most: red can return just when the original pixels are still available, so a tint
// written over the sole copy would fail the last comparison.
void TestFormElements::pictureFollowsTheme()
{
    f.theme().changeTheme(ThemeType::standart);
    auto *w = qobject_cast<ImageWidget *>(make("image", {{"Left", "0"},
                                                         {"Top", "0"},
                                                         {"Width", "40"},
                                                         {"Height", "40"},
                                                         {"PaintingPic", "подТему"},
                                                         {"RCDATA", picture(Qt::red)}}));
    QCOMPARE(pixel(w, QPoint(20, 20)).rgb(), QColor(Qt::red).rgb());
    f.theme().changeTheme(ThemeType::dark);
    QCOMPARE(pixel(w, QPoint(20, 20)).rgb(), f.theme().primarySwatch().base.rgb());
    f.theme().changeTheme(ThemeType::standart);
    QCOMPARE(pixel(w, QPoint(20, 20)).rgb(), QColor(Qt::red).rgb());
}

// The drawn column is the size of the decoded image in pixels and rect is where it lands in the
// box. They can differ when a picture is scaled below one pixel, as the image has whole pixels and
// the rectangle does not.
void TestFormElements::largePictures_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("drawn"); // invalid: the not-supported icon
    QTest::addColumn<QRectF>("rect");
    // The box is 120 by 90.
    QTest::newRow("large: decoded on a worker at the box's size")
        << filled(QSize(1200, 900), Qt::red) << QByteArray("PNG") << QSize(120, 90) << QRectF(0, 0, 120, 90);
    // The smaller ratio wins: 120 / 2000 = 0.06 against 90 / 500 = 0.18. The height becomes 500 *
    // 0.06 = 30, and the remaining 60 are halved to give the top edge at 30.
    QTest::newRow("wide: its proportions kept")
        << filled(QSize(2000, 500), Qt::blue) << QByteArray("PNG") << QSize(120, 30) << QRectF(0, 30, 120, 30);
    // The scale 120 / 16384 makes the height about 0.007, yet the image still has one row of
    // pixels. The rectangle given here is approximate, and largePictures compares just its left
    // edge and width for such a thin picture.
    QTest::newRow("16384 on a side is drawn") << filled(QSize(16384, 1), Qt::black, QImage::Format_Mono)
                                              << QByteArray("PNG") << QSize(120, 1) << QRectF(0, 44.99, 120, 0.01);
    // One pixel over the limit on a single side is enough to be refused, however small the picture
    // is in all. The BMP row shows the same for the width and for another format.
    QTest::newRow("tall PNG above 16384: refused")
        << filled(QSize(1, 16385), Qt::black, QImage::Format_Mono) << QByteArray("PNG") << QSize() << QRectF();
    QTest::newRow("wide BMP above 16384: refused")
        << filled(QSize(20000, 1), Qt::green) << QByteArray("BMP") << QSize() << QRectF();
}

void TestFormElements::largePictures()
{
    QFETCH(QImage, source);
    QFETCH(QByteArray, format);
    QFETCH(QSize, drawn);
    QFETCH(QRectF, rect);
    auto *w = qobject_cast<ImageWidget *>(make("image", {{"Left", "0"},
                                                         {"Top", "0"},
                                                         {"Width", "120"},
                                                         {"Height", "90"},
                                                         {"RCDATA", encoded(source, format.constData())}}));
    QVERIFY(w);
    // The answer may arrive later from a worker, so the test waits for loading to end. Before that
    // moment neither the picture nor the not-supported flag says anything final.
    QTRY_VERIFY(!w->isLoading());
    QCOMPARE(w->showsNotSupported(), !drawn.isValid());
    if (!drawn.isValid())
        return;
    // Decoded at the size drawn, never at its own.
    QCOMPARE(w->picture().size(), drawn);
    QCOMPARE(w->pictureRect().left(), rect.left());
    QCOMPARE(w->pictureRect().width(), rect.width());
    // A rectangle lower than one pixel has a fractional top and height that the table holds in
    // rounded form, so the full comparison is kept for the larger ones.
    if (rect.height() >= 1)
        QCOMPARE(w->pictureRect(), rect);
}

// Checks the cache from two sides: a tinted widget must not leave its full-size source behind, and
// a run of large pictures must not push the total over the budget. The cache lives outside the
// widgets and is shared, so it is emptied first, or pictures from earlier tests would be counted.
void TestFormElements::pictureMemory()
{
    element_picture::clearCache();
    // A tinted picture keeps only its copies at the size drawn.
    auto *w = qobject_cast<ImageWidget *>(make("image", {{"Left", "0"},
                                                         {"Top", "0"},
                                                         {"Width", "100"},
                                                         {"Height", "100"},
                                                         {"PaintingPic", "1"},
                                                         {"Back-color", "Красный"},
                                                         {"RCDATA", encoded(filled(QSize(2000, 2000), Qt::blue))}}));
    QVERIFY(w->isLoading());
    QTRY_VERIFY(!w->picture().isNull());
    QCOMPARE(w->picture().size(), QSize(100, 100));
    QCOMPARE(w->picture().pixelColor(50, 50).rgb(), QColor(Qt::red).rgb());
    // The bound allows two copies of 100 by 100 at 4 bytes a pixel, 80000 bytes in all. The source
    // decoded at its own 2000 by 2000 would take 16000000, so keeping it even once would break the
    // check.
    QVERIFY(element_picture::cachedBytes() <= 2 * 100 * 100 * 4);

    // Pictures beyond the budget: the cache keeps within it.
    element_picture::PictureLoader loader;
    for (int i = 0; i < 12; ++i) {
        // Each round uses another shade of red, from 0 to 220, so the twelve texts differ and each
        // picture is a new one for the cache. At 4 bytes a pixel one picture is 4 MB, and all of
        // them together 48 MB.
        const QString text = encoded(filled(QSize(1024, 1024), QColor(i * 20, 0, 0)));
        // The spy is set up before load is called, so a signal cannot slip past between the two.
        // When load returns true the result is already there and no signal is waited for;
        // otherwise the test waits up to 20 seconds.
        QSignalSpy done(&loader, &element_picture::PictureLoader::loaded);
        if (!loader.load({text, "P", {}, std::nullopt}))
            QVERIFY(done.wait(20000));
        QCOMPARE(loader.result().image.size(), QSize(1024, 1024));
        QVERIFY(element_picture::cachedBytes() <= element_picture::kCacheBytes);
    }
    // The lower bound shows that the cache does keep pictures. Without it, a cache that threw
    // everything away would pass each check in the loop.
    QVERIFY(element_picture::cachedBytes() > element_picture::kCacheBytes / 2);
    element_picture::clearCache();
}

// Deletes a widget while its picture is still being loaded and then asks for the same picture
// again. The first half guards against a result delivered to a destroyed widget, the second
// against a load that was cut short and leaves later widgets waiting.
void TestFormElements::widgetGoneBeforeItsPicture()
{
    const QJsonObject record{{"Left", "0"},        {"Top", "0"},
                             {"Width", "120"},     {"Height", "90"},
                             {"PaintingPic", "1"}, {"RCDATA", encoded(filled(QSize(3000, 2000), Qt::yellow))}};
    QPointer<ImageWidget> w = qobject_cast<ImageWidget *>(make("image", record));
    QVERIFY(w && w->isLoading());
    delete w;
    // The order matters. Waiting for the workers first lets their results be posted, and running
    // the events afterwards delivers them at a time when the widget is surely gone.
    element_picture::workers()->waitForDone();
    QCoreApplication::processEvents();
    // The same picture for a new widget is drawn.
    auto *again = qobject_cast<ImageWidget *>(make("image", record));
    QTRY_VERIFY(!again->picture().isNull());
    // The box is 120 by 90 and the picture 3000 by 2000. The ratios are 0.04 and 0.045, the
    // smaller one applies, and the result is 120 by 80.
    QCOMPARE(again->picture().size(), QSize(120, 80));
}

// The standard theme takes its colour from the record: first ClientColor, then Back-color, then a
// default. Under the dark and light themes the Painting word chooses between two theme colours,
// and the red ClientColor of the dark row must have no effect. The words "fill" and "background"
// stand for colours that are known once the theme has been changed.
void TestFormElements::panelColours_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("expected"); // a colour text, or "fill" / "background"
    const int standart = int(ThemeType::standart), dark = int(ThemeType::dark), light = int(ThemeType::light);
    QTest::newRow("standard: client colour")
        << standart << QJsonObject{{"ClientColor", "000:255:000"}} << "000:255:000";
    QTest::newRow("standard: back colour when no client colour")
        << standart << QJsonObject{{"Back-color", "Белый"}} << "Белый";
    QTest::newRow("standard: default back colour") << standart << QJsonObject{} << "250:249:245";
    QTest::newRow("dark: light painting")
        << dark << QJsonObject{{"Painting", "светлым"}, {"ClientColor", "Красный"}} << "fill";
    QTest::newRow("dark: other painting") << dark << QJsonObject{{"Painting", "нет"}} << "background";
    QTest::newRow("light: light painting") << light << QJsonObject{{"Painting", "светлым"}} << "fill";
}

void TestFormElements::panelColours()
{
    QFETCH(int, theme);
    QFETCH(QJsonObject, record);
    QFETCH(QString, expected);
    f.theme().changeTheme(ThemeType(theme));
    // The geometry is added here so that the rows hold just the keys that matter for colour. At
    // 100 by 60 the point (50, 30) read below is the middle of the panel.
    record.insert("Left", "0");
    record.insert("Top", "0");
    record.insert("Width", "100");
    record.insert("Height", "60");
    auto *w = qobject_cast<GradientPanelWidget *>(make("gradient", record));
    QVERIFY(w);
    QColor want;
    if (expected == u"fill")
        want = f.theme().fillColor();
    else if (expected == u"background")
        want = f.theme().backgroundColor();
    else
        want = *colorParse(expected);
    // The colour is checked as the widget reports it and as it is painted. A panel that worked out
    // the right colour but was covered or drew something else would fail the second comparison.
    QCOMPARE(w->fillColor().rgb(), want.rgb());
    QCOMPARE(pixel(w, QPoint(50, 30)).rgb(), want.rgb());
}

// The standard theme uses the record's pen and brush, while the dark theme uses theme colours with
// an exception for a red pen. The fill word "none" means that the widget must report an invalid
// fill colour, which is not the same as a fill that happens to match the page.
void TestFormElements::shapeLooks_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("pen");  // colour text, "outline" or "shade"
    QTest::addColumn<QString>("fill"); // colour text, "outline", "shade" or "none"
    const int standart = int(ThemeType::standart), dark = int(ThemeType::dark);
    QTest::newRow("standard, no fill style: border only")
        << standart
        << QJsonObject{{"BrushStyle", "без_заливки"}, {"BrushColor", "Красный"}, {"PenColor", "000:255:000"}}
        << "000:255:000"
        << "none";
    // The solid style is found inside a longer word, so the text need not be equal to it. With no
    // PenColor given, the border takes the brush colour too.
    QTest::newRow("standard, solid inside a longer word: filled")
        << standart << QJsonObject{{"BrushStyle", "вся_сплошная_заливка"}, {"BrushColor", "Красный"}} << "Красный"
        << "Красный";
    QTest::newRow("standard, no colours: black border") << standart << QJsonObject{} << ""
                                                        << "none";
    // The darker painting overrides both the pen colour and the brush style: the shape is filled
    // with the outline colour although its style, "без", asks for no fill.
    QTest::newRow("dark, darker painting: outline both")
        << dark << QJsonObject{{"Painting", "темным"}, {"PenColor", "Синим"}, {"BrushStyle", "без"}} << "outline"
        << "outline";
    QTest::newRow("dark, red pen around shade") << dark << QJsonObject{{"PenColor", "Красный"}} << "Красный"
                                                << "shade";
    QTest::newRow("dark, lower-case red pen") << dark << QJsonObject{{"PenColor", "красный"}} << "Красный"
                                              << "shade";
}

void TestFormElements::shapeLooks()
{
    QFETCH(int, theme);
    QFETCH(QJsonObject, record);
    QFETCH(QString, pen);
    QFETCH(QString, fill);
    f.theme().changeTheme(ThemeType(theme));
    record.insert("Left", "0");
    record.insert("Top", "0");
    record.insert("Width", "60");
    record.insert("Height", "40");
    // A line of 4 is wide enough for the pixel at (1, 20) to lie within the left border, while
    // (30, 20) is the middle of the 60 by 40 shape and far from any edge. The two points thus
    // sample the pen and the fill separately.
    record.insert("WidthLine", "4");
    record.insert("Anchors", "лево");
    auto *w = qobject_cast<ShapeWidget *>(make("shape", record));
    QVERIFY(w);
    // Resolves the marker words at the time of the call, after the theme has been changed. Any
    // other text goes to the colour parser.
    auto colour = [this](const QString &text) {
        if (text == u"outline")
            return f.theme().outlineColor();
        if (text == u"shade")
            return f.theme().shadeColor();
        return *colorParse(text);
    };
    QCOMPARE(w->penColor().rgb(), colour(pen).rgb());
    QCOMPARE(pixel(w, QPoint(1, 20)).rgb(), colour(pen).rgb());
    if (fill == u"none") {
        QVERIFY(!w->fillColor().isValid());
        QVERIFY(pixel(w, QPoint(30, 20)).rgb() != colour(pen).rgb());
    } else {
        QCOMPARE(w->fillColor().rgb(), colour(fill).rgb());
        QCOMPARE(pixel(w, QPoint(30, 20)).rgb(), colour(fill).rgb());
    }
    QVERIFY(w->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Toggles and panels follow different rules away from the standard theme. A toggle keeps a colour
// that parses and falls back to the theme's text colour otherwise. A panel caption keeps red, but
// black is replaced by the accent colour with darker painting and by the text colour without it.
void TestFormElements::captionColours_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("colour"); // colour text, "text", "accent" or "white"
    const int standart = int(ThemeType::standart), dark = int(ThemeType::dark), light = int(ThemeType::light);
    QTest::newRow("check box, standard, no colour: black")
        << standart << "check" << QJsonObject{{"Font-color", ""}} << "";
    // A colour the parser rejects ("" included) is the theme's text colour off the standard page.
    QTest::newRow("check box, dark, no colour: text") << dark << "check" << QJsonObject{{"Font-color", ""}} << "text";
    QTest::newRow("radio, light, no colour: text") << light << "radio" << QJsonObject{{"Font-color", ""}} << "text";
    QTest::newRow("check box, dark, rejected word: text")
        << dark << "check" << QJsonObject{{"Font-color", "Синим"}} << "text";
    QTest::newRow("radio, dark, own colour") << dark << "radio" << QJsonObject{{"Font-color", "Красный"}} << "Красный";
    QTest::newRow("panel caption, standard: own")
        << standart << "gradient" << QJsonObject{{"Font-color", "000:128:255"}} << "000:128:255";
    QTest::newRow("panel caption, dark, native colour")
        << dark << "gradient" << QJsonObject{{"Font-color", "Красный"}} << "Красный";
    QTest::newRow("panel caption, dark, darker painting: accent")
        << dark << "gradient" << QJsonObject{{"Font-color", "Черный"}, {"Painting", "темным"}} << "accent";
    QTest::newRow("panel caption, light, other painting: text")
        << light << "gradient" << QJsonObject{{"Font-color", "Черный"}} << "text";
}

void TestFormElements::captionColours()
{
    QFETCH(int, theme);
    QFETCH(QString, kind);
    QFETCH(QJsonObject, record);
    QFETCH(QString, colour);
    f.theme().changeTheme(ThemeType(theme));
    // A check box starts one width to the left of its record, so with a width of 60 it begins at
    // 40 and still lies on the page. The same record serves panels and toggles.
    record.insert("Left", "100");
    record.insert("Width", "60");
    record.insert("Height", "40");
    record.insert("Text", "Подпись");
    record.insert("Font-size", "10");
    record.insert("Font-style", "жирный,курсив");
    QWidget *w = make(kind, record);
    QVERIFY(w);
    // The colour is looked up after the theme change above, because the text and accent colours
    // belong to the theme in force.
    QColor want = colour == u"text"     ? f.theme().textColor()
                  : colour == u"accent" ? f.theme().accentColor()
                                        : *colorParse(colour);
    if (kind == u"gradient") {
        auto *g = static_cast<GradientPanelWidget *>(w);
        QCOMPARE(g->captionColor().rgb(), want.rgb());
        // The same Font-size of 10 gives a 14 pixel caption on a panel but stays 10 on a toggle.
        // The casts here depend on kind, so a new kind in the table needs a branch of its own
        // unless it is a ToggleWidget.
        QCOMPARE(g->captionFont().pixelSize(), 14);
        QVERIFY(g->captionFont().bold() && g->captionFont().italic());
    } else {
        auto *t = static_cast<ToggleWidget *>(w);
        QCOMPARE(t->textColor().rgb(), want.rgb());
        QCOMPARE(t->textFont().pixelSize(), 10);
        QVERIFY(t->textFont().bold() && t->textFont().italic());
    }
    QCOMPARE(w->accessibleName(), QString("Подпись"));
}

// The stored column is the value held in the form's fields before the click, and sent is the
// opposite state that the click must report. An empty stored value counts as on, so a click on it
// sends "0". The radio rows click on both ends of the 30 wide widget, because all of it reacts,
// unlike the check box.
void TestFormElements::toggleClicks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QByteArray>("sent");
    // Both 20 wide at 100: the check box spans 80..140, its box in the left half.
    QTest::newRow("check box on: off") << "check"
                                       << "1" << QPoint(15, 10) << QByteArray("0");
    QTest::newRow("check box off: on") << "check"
                                       << "0" << QPoint(15, 10) << QByteArray("1");
    QTest::newRow("check box \"\" counts as on") << "check"
                                                 << "" << QPoint(15, 10) << QByteArray("0");
    QTest::newRow("radio on its control") << "radio"
                                          << "1" << QPoint(10, 10) << QByteArray("0");
    QTest::newRow("radio elsewhere on the row") << "radio"
                                                << "0" << QPoint(27, 10) << QByteArray("1");
}

void TestFormElements::toggleClicks()
{
    QFETCH(QString, kind);
    QFETCH(QString, stored);
    QFETCH(QPoint, at);
    QFETCH(QByteArray, sent);
    // Enabled is "0" and yet the click must work, so that key does not stop a toggle. There is no
    // "Checked" key either, which means that the starting state is read from the fields.
    const QJsonObject record{{"Left", "100"},     {"Top", "0"},   {"Width", "20"}, {"Height", "20"},
                             {"Anchors", "лево"}, {"Text", "Да"}, {"Name", "R1"},  {"Enabled", "0"}};
    // Check boxes and radio buttons keep their values in separate maps and under different keys: a
    // check box under the name passed to make, a radio button under the record's "Name". The map
    // is taken by reference, so the value found in it after the click is the live one. It has to
    // be filled before the widget is made.
    auto &map = kind == u"check" ? f.form().fields().checkBoxValues : f.form().fields().radioValues;
    map.insert(kind == u"check" ? "K1" : "R1", stored);
    // Another radio button that is on stays on.
    map.insert("Other", "1");
    auto *w = static_cast<ToggleWidget *>(make(kind, record, "K1"));
    QVERIFY(w);
    QCOMPARE(w->isOn(), stored != u"0");
    // The value goes through the fields, so every widget that shows it hears of it.
    QSignalSpy fieldsChanged(&f.form().fields(), &FormFields::changed);
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    QCOMPARE(w->isOn(), sent == "1"); // shown at once
    // Exactly one change signal is expected. None would leave other widgets with the old value,
    // and a second would mean that the click was applied twice.
    QCOMPARE(fieldsChanged.size(), 1);
    const RecordedRequest r = nextEvent();
    QCOMPARE(r.path, QByteArray("/mobile~forms/ElementEvent"));
    QCOMPARE(r.query, kind == u"check" ? QByteArray("Name=K1") : QByteArray("Name=R1"));
    QCOMPARE(r.header("Checked"), sent);
    QCOMPARE(r.header("Tag"), QByteArray("0"));
    // The size sent is the one in the record, 100,0,20,20, and not that of the widget, which is
    // wider and in the case of a check box starts further left.
    QCOMPARE(r.header("Size"), QByteArray("100,0,20,20"));
    QCOMPARE(map.value(w->key()), QString::fromLatin1(sent));
    QCOMPARE(map.value("Other"), QString("1"));
    // The painted state follows.
    const QImage shot = w->grab().toImage();
    // The middle of the control is compared with a corner of the widget. They differ when the mark
    // is painted and match when it is not, so the check works without naming a colour.
    QCOMPARE(shot.pixelColor(w->controlRect().center().toPoint()) != shot.pixelColor(0, 0), sent == "1");
}

// The widget is 60 wide with its box in the left half, so x = 45 falls on the caption and x = 15
// on the box. The final count of one request proves that the first click sent nothing, even late.
void TestFormElements::checkBoxTextTakesNoClick()
{
    f.form().fields().checkBoxValues.insert("K1", "0");
    auto *w = static_cast<ToggleWidget *>(
        make("check",
             {{"Left", "100"}, {"Top", "0"}, {"Width", "20"}, {"Height", "20"}, {"Anchors", "лево"}, {"Text", "Текст"}},
             "K1"));
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(45, 10));
    QVERIFY(!w->isOn());
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(15, 10));
    QCOMPARE(nextEvent().header("Checked"), QByteArray("1"));
    QCOMPARE(f.server->requests().size(), 1);
}

// Compares a panel with an empty handler to one with a handler. The first must ignore a tap on its
// free area but not block the button inside it; the second must report the tap under its own name.
void TestFormElements::panelTaps()
{
    const QByteArray button =
        entry("B1",
              {{"Type", "TButton"}, {"Left", "5"}, {"Top", "5"}, {"Width", "40"}, {"Height", "20"}, {"Text", "Ок"}});
    // The button's pair is wrapped in braces and parsed again, as a child has to go into the
    // panel's object as a JSON value and not as text. The second panel lies below the first, so
    // their areas do not overlap.
    const WidgetListPtr list =
        layOut(entry("G1", {{"Type", "TGradientPanel"},
                            {"Left", "0"},
                            {"Top", "0"},
                            {"Width", "200"},
                            {"Height", "100"},
                            {"EventHandler", ""},
                            {"B1", QJsonDocument::fromJson("{" + button + "}").object()["B1"]}}) +
               "," +
               entry("G2", {{"Type", "TGradientPanel"},
                            {"Left", "0"},
                            {"Top", "200"},
                            {"Width", "200"},
                            {"Height", "100"},
                            {"EventHandler", "OnClick"}}));
    QCOMPARE(list->size(), 2);
    auto *silent = qobject_cast<GradientPanelWidget *>(list->at(0));
    auto *handled = qobject_cast<GradientPanelWidget *>(list->at(1));
    QVERIFY(silent && handled);
    QTest::mouseClick(silent, Qt::LeftButton, {}, QPoint(150, 80));
    QCoreApplication::processEvents();
    QCOMPARE(f.server->requests().size(), 0);
    // A button inside still takes its own tap.
    QWidget *inner = silent->childAt(QPoint(10, 10));
    QVERIFY(inner);
    QTest::mouseClick(inner, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(nextEvent().query, QByteArray("Name=B1"));
    // The first request is allowed to finish before the next tap, so that the following call to
    // nextEvent returns the panel's request.
    f.settle();
    QTest::mouseClick(handled, Qt::LeftButton, {}, QPoint(150, 80));
    const RecordedRequest r = nextEvent();
    QCOMPARE(r.query, QByteArray("Name=G2"));
    QCOMPARE(r.header("Tag"), QByteArray("0"));
    QCOMPARE(r.header("Size"), QByteArray("0,200,200,100"));
    // A panel has no state to report, so unlike a toggle it must leave the Checked header out.
    QVERIFY(!r.hasHeader("Checked"));
}

void TestFormElements::panelChildTaps_data()
{
    QTest::addColumn<QString>("child");
    QTest::addColumn<QString>("panel");  // "menu" or "handler"
    QTest::addColumn<bool>("panelsTap"); // the tap belongs to the panel
    // Tabs and titles take their own taps; a check box's caption half and an
    // inner panel without a handler leave theirs to the panel.
    const QList<std::pair<const char *, bool>> children{{"tab", false},
                                                        {"category title", false},
                                                        {"check box caption", true},
                                                        {"inner panel", true}};
    // Crosses four kinds of child with two kinds of panel into eight rows. The outcome depends on
    // the child alone; the panel decides just how its own tap can be recognised, by a popup or by
    // a request.
    for (const auto &[child, panelsTap] : children)
        for (const char *panel : {"menu", "handler"})
            QTest::addRow("%s, panel with %s", child, panel) << child << panel << panelsTap;
}

// Quick taps through the window, as the user's go: a child that does not take
// the press leaves press and release to the panel.
void TestFormElements::panelChildTaps()
{
    QFETCH(QString, child);
    QFETCH(QString, panel);
    QFETCH(bool, panelsTap);
    const QJsonObject label{{"Type", "TLabel"}, {"Left", "0"},    {"Top", "0"},
                            {"Width", "50"},    {"Height", "20"}, {"Text", "x"}};
    QJsonObject g{{"Type", "TGradientPanel"}, {"Left", "0"}, {"Top", "0"}, {"Width", "300"}, {"Height", "200"}};
    if (panel == "menu")
        g.insert("NamePopupMenu", "pm");
    else
        g.insert("EventHandler", "OnClick");
    // For the check box and the inner panel the point follows from the record and is set at once.
    // For a tab and a category title it depends on the finished layout, so it is filled in after
    // layOut.
    QPoint at; // in the panel
    if (child == "tab") {
        QJsonObject tabs{{"Type", "TTabbedPages"}, {"Left", "0"}, {"Top", "0"}, {"Width", "200"}, {"Height", "100"}};
        tabs.insert("P1", QJsonObject{{"Type", "TTabPagePanel"}, {"Index", "0"}, {"Text", "Один"}});
        tabs.insert("P2", QJsonObject{{"Type", "TTabPagePanel"}, {"Index", "1"}, {"Text", "Два"}});
        g.insert("T1", tabs);
    } else if (child == "category title") {
        g.insert("C1", QJsonObject{{"Type", "TCategoryPanelGroup"},
                                   {"Left", "0"},
                                   {"Top", "0"},
                                   {"Width", "200"},
                                   {"Height", "150"},
                                   {"K1", QJsonObject{{"Type", "TCategoryPanel"},
                                                      {"Caption", "Раздел"},
                                                      {"Height", "50"},
                                                      {"L1", label}}}});
    } else if (child == "check box caption") {
        g.insert("K1", QJsonObject{{"Type", "TSectionCheckBox"},
                                   {"Left", "100"},
                                   {"Top", "10"},
                                   {"Width", "20"},
                                   {"Height", "20"},
                                   {"Anchors", "лево"},
                                   {"Text", "Да"},
                                   {"Checked", "0"}});
        at = QPoint(125, 20); // the box spans 80..140, its caption the right half
    } else {
        g.insert("G2",
                 QJsonObject{
                     {"Type", "TGradientPanel"}, {"Left", "150"}, {"Top", "100"}, {"Width", "100"}, {"Height", "80"}});
        // The inner panel covers 150 to 250 across and 100 to 180 down, so this is its middle. It
        // has neither a menu nor a handler and must leave the tap to the panel around it.
        at = QPoint(200, 140);
    }
    // The menu is part of the form in every row, but a panel opens it just when it refers to it by
    // name. The handler rows thus also show that a menu merely present in the form stays closed.
    const QJsonObject menu{{"Type", "TPopupMenu"},
                           {"Name", "pm"},
                           {"A", QJsonObject{{"Type", "TMenuItem"}, {"Caption", "Пункт"}, {"Name", "A"}}}};
    const WidgetListPtr list = layOut(entry("G1", g) + "," + entry("pm", menu));
    auto *outer = first<GradientPanelWidget>(list);
    QVERIFY(outer);
    if (child == "tab") {
        auto *tabs = outer->findChild<TabbedPagesWidget *>();
        QVERIFY(tabs && tabs->tabs().size() == 2);
        QWidget *second = tabs->tabs().at(1);
        at = second->mapTo(outer, second->rect().center());
    } else if (child == "category title") {
        auto *group = outer->findChild<CategoryPanelWidget *>();
        QVERIFY(group && !group->cards().isEmpty());
        at = group->cards().at(0)->mapTo(outer, QPoint(20, 20));
    }
    // The click is sent to the window and not to a widget, so Qt finds the target itself and
    // passes an ignored press on to the parent. A click sent straight to a child would skip the
    // search for the target.
    QTest::mouseClick(f.nav->windowHandle(), Qt::LeftButton, {}, outer->mapTo(f.nav.get(), at));
    // No long press is left armed to open the menu later.
    QVERIFY(!outer->holdsPress());
    if (panel == "menu") {
        if (panelsTap) {
            QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
            QApplication::activePopupWidget()->close();
        } else {
            QCoreApplication::processEvents();
            QVERIFY(!QApplication::activePopupWidget());
        }
    } else if (panelsTap) {
        // The check box caption also lies on an element with a name, so the test compares the
        // name: the event must be that of the outer panel, G1, and not that of K1.
        QCOMPARE(nextEvent().query, QByteArray("Name=G1"));
    } else {
        QCoreApplication::processEvents();
        QVERIFY(f.server->requestsTo("/mobile~forms/ElementEvent").isEmpty());
    }
    // Where the panel stayed silent, the child must have acted: the second tab is now the current
    // page, or the category is open. Otherwise a tap that was lost altogether would pass.
    if (child == "tab")
        QCOMPARE(outer->findChild<TabbedPagesWidget *>()->currentPage(), 1);
    if (child == "category title")
        QVERIFY(outer->findChild<CategoryPanelWidget *>()->isOpen(0));
}

// Follows the memo's text to three places: the accessible text, the widget's colour and the dialog
// opened by a click. The text contains "&", which must come through unchanged and not be taken as
// a mnemonic mark. Enabled "0" does not prevent the dialog from opening.
void TestFormElements::memoOpensTextDialog()
{
    auto *w = qobject_cast<MemoWidget *>(make("memo", {{"Left", "0"},
                                                       {"Top", "0"},
                                                       {"Width", "200"},
                                                       {"Height", "60"},
                                                       {"Name", "Memo1"},
                                                       {"Text", "Заметка & текст"},
                                                       {"Enabled", "0"},
                                                       {"Hint", "Примечание"}}));
    QVERIFY(w);
    // Named by its hint; what it shows is read through the text interface.
    QCOMPARE(w->accessibleName(), QString("Примечание"));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    QVERIFY(iface && iface->textInterface());
    QCOMPARE(iface->textInterface()->text(0, iface->textInterface()->characterCount()), QString("Заметка & текст"));
    QCOMPARE(w->textColor().rgb(), f.theme().textColor().rgb());
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, 10));
    auto *d = qobject_cast<TextDialog *>(f.nav->topOverlay());
    QVERIFY(d);
    QCOMPARE(d->counterText(), QString("Заметка & текст"));
    d->done();
}

void TestFormElements::tabPagesInIndexOrder()
{
    // Makes a page whose single label carries its own key as text. The test can then tell which
    // page is on show from the label names found in it.
    auto page = [](const char *index, const char *text, const char *visible, const char *label) {
        return QJsonObject{{"Type", "TTabPagePanel"},
                           {"Index", index},
                           {"Text", text},
                           {"Visible", visible},
                           {label, QJsonObject{{"Type", "TLabel"},
                                               {"Left", "0"},
                                               {"Top", "0"},
                                               {"Width", "50"},
                                               {"Height", "20"},
                                               {"Text", label}}}};
    };
    QJsonObject tabs{{"Type", "TTabbedPages"}, {"Left", "0"},     {"Top", "0"},
                     {"Width", "400"},         {"Height", "200"}, {"Anchors", "лево"}};
    tabs.insert("P2", page("2", "Третья & последняя", "1", "L2"));
    tabs.insert("P0", page("0", "Первая", "1", "L0"));
    tabs.insert("P1", page("1", "Скрытая", "0", "L1"));
    // A page without any "Text" key; its tab must show the fallback caption "Секция".
    QJsonObject plain = page("3", "", "1", "L3");
    plain.remove("Text");
    tabs.insert("P3", plain);
    const WidgetListPtr list = layOut(entry("T1", tabs));
    auto *w = first<TabbedPagesWidget>(list);
    QVERIFY(w);
    QCOMPARE(w->visibleCount(), 3);
    // Maps tab positions to page numbers. Four pages exist and page 1 is hidden, so the second tab
    // stands for page 2. currentPage speaks in page numbers and tabs() in positions, and the two
    // must not be mixed up.
    QCOMPARE(w->tabPages(), QList<int>({0, 2, 3}));
    QStringList captions;
    for (QWidget *t : w->tabs())
        captions << t->accessibleName();
    QCOMPARE(captions, QStringList({"Первая", "Третья & последняя", "Секция"}));
    QCOMPARE(w->currentPage(), 0);
    // Collects the non-empty accessible names below the current page. An exact match with one name
    // shows that the right page is in place and that no other page's label is mixed in.
    auto shownLabel = [w] {
        auto *host = w->currentPageWidget();
        const auto labels = host->findChildren<QWidget *>(QString(), Qt::FindChildrenRecursively);
        QStringList names;
        for (QWidget *l : labels) {
            if (!l->accessibleName().isEmpty())
                names << l->accessibleName();
        }
        return names;
    };
    QCOMPARE(shownLabel(), QStringList({"L0"}));
    // The hidden page's list is skipped, not shifted onto a neighbour.
    QTest::mouseClick(w->tabs().at(1), Qt::LeftButton);
    QCOMPARE(w->currentPage(), 2);
    QCOMPARE(shownLabel(), QStringList({"L2"}));
}

// Eight tabs in a width of 120 do not fit, so the bar has to scroll. The page is chosen in code
// and then three events that can cause a rebuild follow: a theme change, a change of field values
// and a resize of the window. The choice and the scrolled position must survive all of them.
void TestFormElements::tabSelectionSurvivesRebuilds()
{
    auto page = [](const char *index, const char *fontColor) {
        return QJsonObject{{"Type", "TTabPagePanel"}, {"Index", index},    {"Text", QString("Стр %1").arg(index)},
                           {"Font-color", fontColor}, {"Font-size", "10"}, {"Font-style", "жирный,подчеркнутый"}};
    };
    QJsonObject tabs{{"Type", "TTabbedPages"}, {"Left", "0"},     {"Top", "0"},
                     {"Width", "120"},         {"Height", "200"}, {"Anchors", "лево"}};
    for (int i = 0; i < 8; ++i)
        tabs.insert(QString("P%1").arg(i), page(QByteArray::number(i).constData(), "Красный"));
    const WidgetListPtr list = layOut(entry("T1", tabs));
    auto *w = first<TabbedPagesWidget>(list);
    QVERIFY(w);
    w->setCurrentPage(5);
    f.theme().changeTheme(ThemeType::dark);
    emit f.form().fields().changed();
    f.nav->resize(500, 720);
    // The window is resized, but the element is tied to the left side alone, so its width must
    // remain 120.
    QTRY_COMPARE(w->width(), 120);
    QCOMPARE(w->currentPage(), 5);
    // The tab bar scrolls sideways to the chosen tab; the caption is the theme's text colour.
    QVERIFY(w->tabBarOverflow() > 0);
    QVERIFY(w->tabBarOffset() > 0);
    // The chosen tab must be visible in full: its left edge not before the start of the bar, and
    // its right edge not past the end, both after subtracting the scroll offset.
    QVERIFY(w->tabs().at(5)->x() - w->tabBarOffset() >= 0);
    QVERIFY(w->tabs().at(5)->x() + w->tabs().at(5)->width() - w->tabBarOffset() <= w->tabBar()->width());
    // The wheel scrolls the row back to its start.
    QWheelEvent wheel(QPointF(5, 5), w->tabBar()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 100000), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w->tabBar(), &wheel);
    QCOMPARE(w->tabBarOffset(), 0);
    QWidget *tab = w->tabs().at(5);
    const QImage shot = tab->grab().toImage();
    // Each page asks for a red caption, and under the dark theme that must be ignored. The whole
    // tab is searched, as the position of the letters depends on the font.
    bool red = false;
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            red = red || shot.pixelColor(x, y) == QColor(Qt::red);
    QVERIFY(!red);
}

// Follows a group of three cards through opening, scrolling, keyboard focus, rebuilding and
// closing, and then compares its scroll bar with a separately styled one. The steps build on each
// other: the scrolling checks need the second card open, because that is what makes the column
// taller than its box of 260.
void TestFormElements::categoryPanelsOpenAndClose()
{
    QJsonObject group{{"Type", "TCategoryPanelGroup"},
                      {"Left", "0"},
                      {"Top", "0"},
                      {"Width", "300"},
                      {"Height", "260"},
                      {"Anchors", "лево"}};
    for (int i = 0; i < 3; ++i)
        group.insert(QString("C%1").arg(i), QJsonObject{{"Type", "TCategoryPanel"},
                                                        {"Caption", QString("Панель %1").arg(i)},
                                                        {"Height", "100"},
                                                        {"Font-color", "Красный"},
                                                        {"Font-style", "курсив"},
                                                        {QString("L%1").arg(i), QJsonObject{{"Type", "TLabel"},
                                                                                            {"Left", "0"},
                                                                                            {"Top", "0"},
                                                                                            {"Width", "50"},
                                                                                            {"Height", "20"},
                                                                                            {"Text", "x"}}}});
    f.theme().changeTheme(ThemeType::light);
    const WidgetListPtr list = layOut(entry("G", group));
    auto *w = first<CategoryPanelWidget>(list);
    QVERIFY(w);
    const int title = CategoryPanelWidget::kTitleHeight;
    // Each closed card takes its title height and a gap of 10, and the column adds 20 once. All
    // later heights are this sum plus what the open card brings in.
    QCOMPARE(w->columnHeight(), 3 * (title + 10) + 20);
    QCOMPARE(w->cards().at(1)->y(), title + 10);
    // A tap on the second title opens it alone: its body and a gap of 6 come in.
    QTest::mouseClick(w->cards().at(1), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(w->isOpen(1));
    QVERIFY(!w->isOpen(0) && !w->isOpen(2));
    // Opening adds the panel's Height of 100 and a gap of 6. The test polls, so the column does
    // not have to reach its full height within the click itself. The card grows by 100 alone, and
    // the gap is seen in the position of the third card.
    QTRY_COMPARE(w->columnHeight(), 3 * (title + 10) + 20 + 100 + 6);
    QCOMPARE(w->cards().at(1)->height(), title + 100);
    QCOMPARE(w->cards().at(2)->y(), 2 * (title + 10) + 100 + 6);
    // Taller than the box: the column scrolls under its bar, by the wheel too.
    QScrollBar *bar = w->scrollBar();
    QVERIFY(bar && bar->isVisible());
    // The range is the part of the column that does not fit, its height less the 260 of the box.
    // The bar takes its width from the cards and does not cover them, which the next two checks
    // show.
    QCOMPARE(bar->maximum(), w->columnHeight() - 260);
    QCOMPARE(bar->geometry(), QRect(300 - bar->sizeHint().width(), 0, bar->sizeHint().width(), 260));
    QCOMPARE(w->cards().at(0)->width(), 300 - bar->sizeHint().width());
    QWheelEvent down(QPointF(20, 20), w->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &down);
    QVERIFY(down.isAccepted());
    // One wheel notch, a delta of 120, moves three single steps, but no further than the end of
    // the range. The column may be just a little taller than the box, hence the minimum.
    QCOMPARE(bar->value(), qMin(bar->maximum(), 3 * bar->singleStep()));
    QCOMPARE(w->cards().at(0)->mapTo(w, QPoint(0, 0)).y(), -bar->value());
    // Tab onto a card below the view scrolls it in, as a scroll view does.
    bar->setValue(0);
    // A widget gets keyboard focus just in an active window, so activation has to come before
    // setFocus, and the test then waits for the focus to arrive.
    w->window()->activateWindow();
    w->cards().at(1)->setFocus();
    QTRY_VERIFY(w->cards().at(1)->hasFocus());
    // The open card's own label takes the focus first.
    for (int i = 0; i < 3 && !w->cards().at(2)->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(w->cards().at(2)->hasFocus());
    QCOMPARE(bar->value(), bar->maximum());
    bar->setValue(0);
    // Open stays open across a rebuild; closing gives the heights back.
    emit f.form().fields().changed();
    f.theme().changeTheme(ThemeType::dark);
    QVERIFY(w->isOpen(1));
    QTest::mouseClick(w->cards().at(1), Qt::LeftButton, {}, QPoint(20, 20));
    QTRY_COMPARE(w->columnHeight(), 3 * (title + 10) + 20);
    QCOMPARE(w->cards().at(1)->accessibleName(), QString("Панель 1"));

    // The column's bar, under the style all groups share, is measured, drawn
    // and hit as a bar with the thin bar's own sheet.
    QScrollBar sheet(Qt::Vertical);
    element_style::styleScrollBar(&sheet);
    QCOMPARE(bar->sizeHint(), sheet.sizeHint());
    // The real bar's range is replaced by fixed numbers, so this part must come after all checks
    // that depend on the true column height.
    bar->setRange(0, 120);
    bar->setPageStep(260);
    for (int value : {0, bar->maximum() / 2, bar->maximum()}) {
        bar->setValue(value);
        // The range is copied before the value, because a scroll bar cuts a value down to the
        // range it has at that moment.
        sheet.setRange(bar->minimum(), bar->maximum());
        sheet.setPageStep(bar->pageStep());
        sheet.setValue(value);
        sheet.resize(bar->size());
        // Rendering with no flags leaves out the window background and child widgets. What is left
        // is the bar's own painting on a transparent ground, so the images can be compared pixel
        // for pixel.
        auto drawn = [](QScrollBar *b) {
            QImage image(b->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            b->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
            return image;
        };
        QCOMPARE(drawn(bar), drawn(&sheet));
        // initFrom fills in the general parts, such as rectangle, state and palette, but not the
        // slider fields. Those are set by hand to the same values for both options, so a
        // difference in the handle's rectangle can come from the style or the bar itself.
        QStyleOptionSlider a, b;
        a.initFrom(bar);
        b.initFrom(&sheet);
        for (auto *o : {&a, &b}) {
            o->orientation = Qt::Vertical;
            o->minimum = bar->minimum();
            o->maximum = bar->maximum();
            o->pageStep = bar->pageStep();
            o->sliderPosition = o->sliderValue = value;
            o->subControls = QStyle::SC_All;
        }
        QCOMPARE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &a, QStyle::SC_ScrollBarSlider, bar),
                 sheet.style()->subControlRect(QStyle::CC_ScrollBar, &b, QStyle::SC_ScrollBarSlider, &sheet));
    }
}

void TestFormElements::closedContentMadeOnFirstOpen_data()
{
    QTest::addColumn<QString>("container");
    QTest::newRow("second tab page") << "tabs";
    QTest::newRow("closed category panel") << "category";
}

// What a tab page or a category panel holds is made when it first opens; by
// then it is what it would have been, made at once and kept up to date.
void TestFormElements::closedContentMadeOnFirstOpen()
{
    QFETCH(QString, container);
    // Returns a check box and, 40 units below it, a label. The offset lets the same pair be put
    // into a container at 0 and straight onto the page at 300, where the two do not overlap.
    auto content = [](int top) {
        QJsonObject o;
        o.insert("K1", QJsonObject{{"Type", "TSectionCheckBox"},
                                   {"Left", "0"},
                                   {"Top", QString::number(top)},
                                   {"Width", "120"},
                                   {"Height", "30"},
                                   {"Text", "Флажок"},
                                   {"Checked", "1"}});
        o.insert("L1", QJsonObject{{"Type", "TLabel"},
                                   {"Left", "0"},
                                   {"Top", QString::number(top + 40)},
                                   {"Width", "120"},
                                   {"Height", "20"},
                                   {"Font-color", "Красный"},
                                   {"Text", "Внутри"}});
        return o;
    };
    auto with = [](QJsonObject o, const QJsonObject &inner) {
        for (auto it = inner.begin(); it != inner.end(); ++it)
            o.insert(it.key(), it.value());
        return o;
    };
    QJsonObject box{{"Left", "0"}, {"Top", "0"}, {"Width", "300"}, {"Height", "260"}, {"Anchors", "лево"}};
    if (container == u"tabs") {
        box.insert("Type", "TTabbedPages");
        box.insert("P0", QJsonObject{{"Type", "TTabPagePanel"}, {"Index", "0"}, {"Text", "Раз"}});
        box.insert("P1", with(QJsonObject{{"Type", "TTabPagePanel"}, {"Index", "1"}, {"Text", "Два"}}, content(0)));
    } else {
        box.insert("Type", "TCategoryPanelGroup");
        box.insert("C0",
                   with(QJsonObject{{"Type", "TCategoryPanel"}, {"Caption", "Группа"}, {"Height", "100"}}, content(0)));
    }
    f.theme().changeTheme(ThemeType::light);
    const WidgetListPtr list = layOut(entry("G", box));
    auto *tabs = first<TabbedPagesWidget>(list);
    auto *group = first<CategoryPanelWidget>(list);
    QVERIFY(tabs || group);
    // The second tab page or the single category panel: both are closed after layout. The list
    // object exists from the start, and isMade tells whether its widgets do.
    const WidgetListPtr inner = tabs ? tabs->pages().at(1) : group->panels().at(0);
    // Laid out for the model at once, its widgets not yet made.
    QVERIFY(!inner->isMade());
    // The layout has stored the check box's value under K1 although no check box exists yet. A
    // closed part of the form therefore still takes part in the form's values.
    QCOMPARE(f.form().fields().checkBoxValues.value("K1"), QString("1"));
    if (tabs)
        QVERIFY(tabs->pages().at(0)->isMade());

    // The theme and the server's value change while it is closed.
    f.theme().changeTheme(ThemeType::dark);
    f.form().fields().checkBoxValues.insert("K1", "0");
    emit f.form().fields().changed();
    // Neither the theme change nor the change signal may create the widgets; they have to wait for
    // the first opening.
    QVERIFY(!inner->isMade());

    if (tabs)
        QTest::mouseClick(tabs->tabs().at(1), Qt::LeftButton);
    else
        QTest::mouseClick(group->cards().at(0), Qt::LeftButton, {}, QPoint(20, 20));
    // This is checked right after the click, before the list is asked for its widgets, and without
    // polling: opening must make the content at once.
    QVERIFY(inner->isMade());
    auto *check = first<ToggleWidget>(inner);
    QVERIFY(check && first<QWidget>(inner) != nullptr);
    QCOMPARE(inner->size(), 2);
    QTRY_VERIFY(check->isVisible() && check->height() > 0);
    // The record says Checked "1", but the fields have been set to "0" since. The new check box
    // must show the later value from the fields.
    QVERIFY(!check->isOn());
    // The order of the two elements in the list is not assumed; the label is whichever one is not
    // the check box.
    QWidget *label = inner->at(0) == check ? inner->at(1) : inner->at(0);
    QCOMPARE(label->accessibleName(), QString("Внутри"));

    // The same as the same elements made at once under the same theme and values.
    QByteArray entries;
    const QJsonObject elsewhere = content(300);
    for (auto it = elsewhere.begin(); it != elsewhere.end(); ++it)
        entries += (entries.isEmpty() ? "" : ",") + entry(it.key().toUtf8(), it->toObject());
    const WidgetListPtr same = layOut(entries);
    auto *checkNow = first<ToggleWidget>(same);
    QVERIFY(checkNow);
    // Laying the elements out again writes their Checked value of "1" into the fields under the
    // same key, so "0" is put back and announced before the two check boxes are compared.
    f.form().fields().checkBoxValues.insert("K1", "0");
    emit f.form().fields().changed();
    QWidget *labelNow = nullptr;
    for (QWidget *w : same->widgets())
        if (w->accessibleName() == u"Внутри")
            labelNow = w;
    QVERIFY(labelNow);
    // On a surface of the page's colour: a card's body has the theme's background.
    auto *surface = new QWidget(host());
    if (group)
        element_style::fillBackground(surface, f.theme().backgroundColor());
    surface->setGeometry(host()->rect());
    // Both comparison widgets are moved onto the surface so that what lies behind them matches the
    // container's background. Without this, translucent or smoothed edges would blend with another
    // colour and the images would differ.
    checkNow->setParent(surface);
    labelNow->setParent(surface);
    surface->show();
    QCOMPARE(check->size(), checkNow->size());
    QCOMPARE(check->grab().toImage(), checkNow->grab().toImage());
    QCOMPARE(label->grab().toImage(), labelNow->grab().toImage());

    // The keyboard reaches what came in.
    const QList<QWidget *> stops = keyboard_focus::tabStops(host());
    QVERIFY(stops.contains(check));
    // The opener is the tab or the card title. indexOf gives -1 for a widget that is not a stop,
    // so the lower bound is needed: -1 would otherwise count as lying before the check box.
    const int at = int(stops.indexOf(tabs ? static_cast<QWidget *>(tabs->tabs().at(1)) : group->cards().at(0)));
    QVERIFY(at >= 0 && at < stops.indexOf(check));
}

// Lays out the same content twice, in a panel that scrolls and in one that does not. A label at
// top 250 with height 20 and width 500 makes the content 270 high and 500 wide, larger than the
// 200 by 100 panel in both directions.
void TestFormElements::panelScrollsBothWays()
{
    QJsonObject panel{{"Type", "TGradientPanel"}, {"Left", "0"},      {"Top", "0"},     {"Width", "200"},
                      {"Height", "100"},          {"Scrolling", "1"}, {"Xscroll", "50"}};
    panel.insert("L1", QJsonObject{{"Type", "TLabel"},
                                   {"Left", "0"},
                                   {"Top", "250"},
                                   {"Width", "500"},
                                   {"Height", "20"},
                                   {"Text", "далеко"}});
    QJsonObject cut = panel;
    cut.insert("Scrolling", "0");
    const WidgetListPtr list = layOut(entry("G1", panel) + "," + entry("G2", cut));
    auto *scrolled = qobject_cast<GradientPanelWidget *>(list->at(0));
    auto *clipped = qobject_cast<GradientPanelWidget *>(list->at(1));
    QVERIFY(scrolled && clipped);
    QCOMPARE(scrolled->contentHeight(), 270.0);
    QCOMPARE(scrolled->contentWidth(), 500.0);
    QVERIFY(scrolled->scrollArea());
    // Xscroll gives the starting horizontal position. It is polled, since a scroll bar cannot take
    // the value 50 before the content's size has given it a range.
    QTRY_COMPARE(scrolled->scrollArea()->horizontalScrollBar()->value(), 50);
    // The two directions belong to two scroll areas: scrollArea() moves sideways, and the area
    // found by its object name moves up and down.
    auto *vertical = scrolled->findChild<QScrollArea *>("isScroll");
    QVERIFY(vertical);
    QVERIFY(vertical->verticalScrollBar()->maximum() > 0);
    // Scrolled to the end, the content's last row is above the horizontal bar.
    QWidget *outer = scrolled->scrollArea()->viewport();
    QTRY_VERIFY(scrolled->scrollArea()->horizontalScrollBar()->isVisible());
    vertical->verticalScrollBar()->setValue(vertical->verticalScrollBar()->maximum());
    // With a height of 270 the last row is number 269. Its position is measured in the sideways
    // area's viewport, which excludes the horizontal bar, so a row hidden behind that bar would
    // come out too low.
    const QPoint lastRow = scrolled->content()->mapTo(outer, QPoint(0, 269));
    QVERIFY2(lastRow.y() >= 0 && lastRow.y() < outer->height(), qPrintable(QString::number(lastRow.y())));
    // Without scrolling the content is cut to the panel's own size, though the label reaches far
    // beyond it.
    QVERIFY(!clipped->scrollArea());
    QCOMPARE(clipped->content()->size(), QSize(200, 100));
}

// Each row damages one value of a container that also holds a label: a word where the shadow,
// radius or font size belongs, or a category panel with no Height at all. The label's text is what
// the test later looks for.
void TestFormElements::unreadableContainerStaysEmpty_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QString>("kind");
    const QJsonObject label{{"Type", "TLabel"}, {"Left", "0"},    {"Top", "0"},
                            {"Width", "50"},    {"Height", "20"}, {"Text", "внутри"}};
    QTest::newRow("panel shadow") << entry("G1", {{"Type", "TGradientPanel"},
                                                  {"Left", "0"},
                                                  {"Top", "0"},
                                                  {"Width", "100"},
                                                  {"Height", "50"},
                                                  {"Shadow", "тень"},
                                                  {"L1", label}})
                                  << "gradient";
    QTest::newRow("panel radius") << entry("G1", {{"Type", "TGradientPanel"},
                                                  {"Left", "0"},
                                                  {"Top", "0"},
                                                  {"Width", "100"},
                                                  {"Height", "50"},
                                                  {"FrameEdges", "ВерхЛево"},
                                                  {"Radius", "круглый"},
                                                  {"L1", label}})
                                  << "gradient";
    QTest::newRow("tab page font size")
        << entry("T1",
                 {{"Type", "TTabbedPages"},
                  {"Left", "0"},
                  {"Top", "0"},
                  {"Width", "100"},
                  {"Height", "50"},
                  {"P", QJsonObject{{"Type", "TTabPagePanel"}, {"Index", "0"}, {"Font-size", "x"}, {"L1", label}}}})
        << "tabs";
    QTest::newRow("category panel height")
        << entry("C1", {{"Type", "TCategoryPanelGroup"},
                        {"Left", "0"},
                        {"Top", "0"},
                        {"Width", "100"},
                        {"Height", "50"},
                        {"K", QJsonObject{{"Type", "TCategoryPanel"}, {"Caption", "К"}, {"L1", label}}}})
        << "category";
}

void TestFormElements::unreadableContainerStaysEmpty()
{
    QFETCH(QByteArray, entries);
    QFETCH(QString, kind);
    QStringList logged;
    // The sink writes into a local list by reference, so it is removed again as soon as the layout
    // is done. Left in place, it would write to a list that no longer exists once the test has
    // returned.
    logger().setSink([&logged](Logger::Level, const QString &line) { logged << line; });
    // A sound button follows the damaged container, which shows that one unreadable element does
    // not stop the layout of those after it. The container keeps its place in the list as an
    // unbuilt widget.
    const WidgetListPtr list = layOut(
        entries + "," +
        entry("B1",
              {{"Type", "TButton"}, {"Left", "0"}, {"Top", "300"}, {"Width", "50"}, {"Height", "20"}, {"Text", "Ок"}}));
    logger().setSink({});
    QCOMPARE(list->size(), 2); // the rest of the form stays
    QWidget *w = list->at(0);
    QVERIFY(w);
    bool built = true;
    if (kind == u"gradient")
        built = static_cast<GradientPanelWidget *>(w)->isBuilt();
    else if (kind == u"tabs")
        built = static_cast<TabbedPagesWidget *>(w)->isBuilt();
    else
        built = static_cast<CategoryPanelWidget *>(w)->isBuilt();
    QVERIFY(!built);
    // Nothing inside is shown.
    for (QWidget *child : w->findChildren<QWidget *>()) {
        // isVisibleTo asks whether the child would show if the container did, so the result does
        // not depend on whether the host window is on screen.
        if (child->accessibleName() == u"внутри")
            QVERIFY(!child->isVisibleTo(w));
    }
    QVERIFY(!logged.isEmpty());
}

// Opens the sheet over the page and checks that it fills the window, shows its text at 25 pixels
// and can scroll sideways. The size is polled, as the panel may reach the full size after the call
// returns.
void TestFormElements::scrollTestSheet()
{
    auto *sheet = testScroll(f.nav.get());
    QVERIFY(sheet);
    QCOMPARE(f.nav->topOverlay(), sheet);
    QTRY_COMPARE(sheet->panel()->size(), f.nav->size());
    auto *text = sheet->findChild<QLabel *>("testScrollText");
    QVERIFY(text);
    QVERIFY(text->text().startsWith("title lonmgggg"));
    QCOMPARE(text->font().pixelSize(), 25);
    auto *view = sheet->findChild<QScrollArea *>("testScrollView");
    QVERIFY(view->horizontalScrollBar()->maximum() > 0);
    // A click near the corner must leave the sheet open, while Escape closes it. The closing is
    // waited for, so it does not have to happen within the key press.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(f.nav->topOverlay(), sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_VERIFY(!f.nav->topOverlay());
}

// Supplies main with a QApplication, which the widgets need, and runs the slots. The include after
// it is required because the class with Q_OBJECT is defined in a source file, so its generated
// code has to be compiled together with it.
QTEST_MAIN(TestFormElements)
#include "tst_form_elements.moc"
