/*
 * Checks how the form parsers turn the text properties of a form into colours, font settings,
 * anchored positions, corner radii, fills and shapes. Qt Test first runs a slot ending in _data,
 * then calls the slot of the same name once per row, so a new case is usually one more row.
 * Expected results are literals, which keeps the tables independent of the parsers. Many rows are
 * near misses, such as another letter case or a stray space, because the matching is literal.
 * Several slots share a name with the function they check, and the leading :: in those calls gets
 * past the member that hides it.
 */
#include <QtTest>

#include "data_parsers/form_parsers.h"
#include "support/test_env.h"

// Rows are stored as QVariant, so both column types are declared to the meta-type system at global
// scope, ahead of the class that uses them.
Q_DECLARE_METATYPE(ShapeType)
Q_DECLARE_METATYPE(std::optional<quint64>)

class TestStyleParsers final : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the environment is ready for every row
    // below.
    void initTestCase() { initTestEnvironment(); }

    void colorParse_data();
    void colorParse();
    void nativeColor_data();
    void nativeColor();
    void invertColor_data();
    void invertColor();
    // Has no _data partner: it runs once, with its cases written out in the body.
    void colorBackgroundParse();
    void fontStyleWords_data();
    void fontStyleWords();
    void anchors_data();
    void anchors();
    void panelParserRadius_data();
    void panelParserRadius();
    void brushStyleParse_data();
    void brushStyleParse();
    void shapeTypeParse_data();
    void shapeTypeParse();
};

// Three kinds of text have a value: the empty one, a listed name, and three decimal parts between
// colons. Parts need no padding: 1:2:3 gives 0xFF010203 and 000:128:255 gives 0xFF0080FF, both
// with FF as alpha in front.
void TestStyleParsers::colorParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<quint64>>("expected"); // empty: an error
    using V = std::optional<quint64>;
    const V error;
    QTest::newRow("empty is black") << QString() << V(0xFF000000);
    QTest::newRow("Черный") << u"Черный"_qs << V(0xFF000000);
    QTest::newRow("Бордовый") << u"Бордовый"_qs << V(0xFF800000);
    QTest::newRow("Зеленый") << u"Зеленый"_qs << V(0xFF00D678);
    QTest::newRow("Коричневый") << u"Коричневый"_qs << V(0xFF804030);
    QTest::newRow("Темно-синий") << u"Темно-синий"_qs << V(0xFF00008B);
    QTest::newRow("Пурпурный") << u"Пурпурный"_qs << V(0xFFFF00FF);
    QTest::newRow("Тёмно-зеленый") << u"Тёмно-зеленый"_qs << V(0xFF006400);
    QTest::newRow("Серый") << u"Серый"_qs << V(0xFF808080);
    QTest::newRow("Светло-серый") << u"Светло-серый"_qs << V(0xFFD7D7D7);
    QTest::newRow("Красный") << u"Красный"_qs << V(0xFFFF0000);
    QTest::newRow("Светло-зеленый") << u"Светло-зеленый"_qs << V(0xFF90EE90);
    QTest::newRow("Желтый") << u"Желтый"_qs << V(0xFFFFFF00);
    QTest::newRow("Голубой") << u"Голубой"_qs << V(0xFF80A6FF);
    QTest::newRow("Фиолетовый") << u"Фиолетовый"_qs << V(0xFF8B00FF);
    QTest::newRow("Светло-голубой") << u"Светло-голубой"_qs << V(0xFF87CEFA);
    QTest::newRow("Белый") << u"Белый"_qs << V(0xFFFFFFFF);
    QTest::newRow("Подсказка") << u"Подсказка"_qs << V(0xFFF5F5DC);
    QTest::newRow("000:128:255") << u"000:128:255"_qs << V(0xFF0080FF);
    QTest::newRow("250:249:245") << u"250:249:245"_qs << V(0xFFFAF9F5);
    QTest::newRow("1:2:3") << u"1:2:3"_qs << V(0xFF010203);
    // A part above 255 is neither clamped nor refused. 256 is 100 in hexadecimal, and FF, 100, 00
    // and 00 side by side make 0xFF1000000, nine digits instead of eight. The expected column is
    // 64 bits wide to hold this.
    QTest::newRow("256:0:0 overflows 32 bits") << u"256:0:0"_qs << V(0xFF1000000ull);
    QTest::newRow("lower-case name") << u"красный"_qs << error;
    // Each name has one accepted spelling: Тёмно-зеленый takes ё and Темно-синий takes е, and
    // swapping the letters is an error.
    QTest::newRow("Тёмно written with е") << u"Темно-зеленый"_qs << error;
    QTest::newRow("Темно-синий written with ё") << u"Тёмно-синий"_qs << error;
    // This word and the next three are accepted by nativeColor() further down, yet give no colour
    // here. The two word lists are separate, so adding a word to one does not add it to the other.
    QTest::newRow("Красным is no colour word") << u"Красным"_qs << error;
    QTest::newRow("Синим is no colour word") << u"Синим"_qs << error;
    QTest::newRow("красным is no colour word") << u"красным"_qs << error;
    QTest::newRow("зеленый is no colour word") << u"зеленый"_qs << error;
    QTest::newRow("one colon") << u"255:0"_qs << error;
    QTest::newRow("negative part") << u"-1:0:0"_qs << error;
    QTest::newRow("four parts") << u"1:2:3:4"_qs << error;
    QTest::newRow("empty part") << u"1::3"_qs << error;
    QTest::newRow("spaces") << u" 1:2:3"_qs << error;
    QTest::newRow("hex part") << u"ff:0:0"_qs << error;
    QTest::newRow("name with a space") << u"Белый "_qs << error;
    QTest::newRow("too wide for 64 bits") << u"99999999999:0:0"_qs << error;
}

void TestStyleParsers::colorParse()
{
    QFETCH(QString, text);
    QFETCH(std::optional<quint64>, expected);
    // The raw number is compared as well as the colour, because a QRgb has no room for bits above
    // the 32nd.
    QCOMPARE(colorParseValue(text), expected);
    const auto color = ::colorParse(text);
    QCOMPARE(color.has_value(), expected.has_value());
    // An empty optional must not be dereferenced, so the colour is compared just for rows with a
    // value. The mask keeps the low 32 bits: 0xFF1000000 becomes 0xF1000000, so the overflow of
    // red changes the alpha byte from FF to F1.
    if (expected)
        QCOMPARE(color->rgba(), QRgb(*expected & 0xFFFFFFFFu));
}

void TestStyleParsers::nativeColor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    // Each text is also its row's name. newRow() takes a const char *, and the temporary UTF-8
    // copy behind it lives until the end of the statement.
    for (const char16_t *w : {u"Красным", u"Красный", u"255:000:000", u"красным", u"Зеленый", u"000:255:000",
                              u"зеленый", u"000:128:000", u"000:128:255", u"Синим", u"Голубой"})
        QTest::newRow(QString::fromUtf16(w).toUtf8().constData()) << QString::fromUtf16(w) << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("Белый") << u"Белый"_qs << false;
    // Texts are compared as written, not as colours: 255:000:000 is accepted, while 255:0:0 is
    // refused although it means the same red.
    QTest::newRow("255:0:0") << u"255:0:0"_qs << false;
    // Letter case is settled word by word: Красным and красным are both accepted, but of this pair
    // just the capitalised Синим is.
    QTest::newRow("синим") << u"синим"_qs << false;
}

void TestStyleParsers::nativeColor()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(::nativeColor(text), expected);
}

void TestStyleParsers::invertColor_data()
{
    QTest::addColumn<uint>("argb");
    QTest::addColumn<uint>("expected");
    // Inverting each channel would give yellow, 0xFFFFFF00, so opaque pure blue is a special case.
    // Alpha is part of that match: the half-transparent blue in the last row does become yellow,
    // 0x80FFFF00.
    QTest::newRow("pure blue to light sky blue") << 0xFF0000FFu << 0xFF87CEFAu;
    // Each colour channel becomes 255 minus itself and alpha stays: FF, 00, 00 turns into 00, FF,
    // FF under the same 80.
    QTest::newRow("alpha kept") << 0x80FF0000u << 0x8000FFFFu;
    QTest::newRow("white") << 0xFFFFFFFFu << 0xFF000000u;
    QTest::newRow("black") << 0xFF000000u << 0xFFFFFFFFu;
    QTest::newRow("half-transparent blue is inverted") << 0x800000FFu << 0x80FFFF00u;
}

void TestStyleParsers::invertColor()
{
    QFETCH(uint, argb);
    QFETCH(uint, expected);
    QCOMPARE(::invertColor(QColor::fromRgba(argb)).rgba(), expected);
}

// The fill colour is chosen for the exact word светлым. An empty text, a capital letter or a
// trailing space falls back to the background colour.
void TestStyleParsers::colorBackgroundParse()
{
    const QColor fill = QColor::fromRgba(0xFF3D4F75u);
    const QColor background = QColor::fromRgba(0xFF34425Fu);
    QCOMPARE(::colorBackgroundParse(fill, background, u"светлым"_qs), fill);
    QCOMPARE(::colorBackgroundParse(fill, background, QString()), background);
    QCOMPARE(::colorBackgroundParse(fill, background, u"Светлым"_qs), background);
    QCOMPARE(::colorBackgroundParse(fill, background, u"светлым "_qs), background);

    // The header cannot know a type local to this function, so the overload must accept any type
    // with these two getters. They return different colours to show which one was picked.
    struct Theme {
        QColor fillColor() const { return Qt::red; }
        QColor backgroundColor() const { return Qt::blue; }
    };
    QCOMPARE(::colorBackgroundParse(Theme(), u"светлым"_qs), QColor(Qt::red));
}

void TestStyleParsers::fontStyleWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::newRow("жирный") << u"жирный"_qs << true << false << false;
    QTest::newRow("курсив") << u"курсив"_qs << false << true << false;
    QTest::newRow("подчеркнутый") << u"подчеркнутый"_qs << false << false << true;
    QTest::newRow("жирный,курсив") << u"жирный,курсив"_qs << true << true << false;
    QTest::newRow("жирный,подчеркнутый") << u"жирный,подчеркнутый"_qs << true << false << true;
    QTest::newRow("курсив,подчеркнутый") << u"курсив,подчеркнутый"_qs << false << true << true;
    QTest::newRow("all three") << u"жирный,курсив,подчеркнутый"_qs << true << true << true;
    // The accepted lists keep one order: bold, italic, underline. Another order or a space after
    // the comma yields none of the styles, not even the words present, so a list counts as a
    // whole.
    QTest::newRow("other order") << u"курсив,жирный"_qs << false << false << false;
    QTest::newRow("space after comma") << u"жирный, курсив"_qs << false << false << false;
    QTest::newRow("capitalised") << u"Жирный"_qs << false << false << false;
    QTest::newRow("empty") << QString() << false << false << false;
}

void TestStyleParsers::fontStyleWords()
{
    QFETCH(QString, text);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    // Weight and slant come back as an empty optional when their word is not matched, which
    // differs from an explicit normal value; underline is a plain bool.
    QCOMPARE(fontWeightParse(text), bold ? std::optional(QFont::Bold) : std::nullopt);
    QCOMPARE(fontStyleParse(text), italic ? std::optional(QFont::StyleItalic) : std::nullopt);
    QCOMPARE(decorationParse(text), underline);
}

void TestStyleParsers::anchors_data()
{
    QTest::addColumn<QString>("anchors");
    QTest::addColumn<QString>("containerAnchors");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("expectedLeft");
    QTest::addColumn<double>("expectedWidth");
    QTest::addColumn<double>("expectedWidthInContainer");
    // extra is 50 throughout
    QTest::newRow("left and top") << u"лево,верх"_qs << u"лево,верх"_qs << 10.0 << 100.0 << 10.0 << 100.0 << 100.0;
    // Without лево the element moves by the whole extra, 10 + 50 = 60, and keeps its width. An
    // empty text acts the same way.
    QTest::newRow("right alone") << u"право"_qs << u"лево,право"_qs << 10.0 << 100.0 << 60.0 << 100.0 << 100.0;
    QTest::newRow("empty") << QString() << QString() << 10.0 << 100.0 << 60.0 << 100.0 << 100.0;
    // With both sides anchored the left edge stays and the width grows, 100 + 50 = 150. Inside a
    // container it grows just when the container is anchored on both sides too; this one is not,
    // so 100 remains.
    QTest::newRow("both, container left only")
        << u"лево,право"_qs << u"лево,верх"_qs << 10.0 << 100.0 << 10.0 << 150.0 << 100.0;
    QTest::newRow("both, container both")
        << u"право,лево,низ"_qs << u"лево,верх,право"_qs << 10.0 << 100.0 << 10.0 << 150.0 << 150.0;
    QTest::newRow("capitalised words do not count")
        << u"Лево,Право"_qs << u"лево,право"_qs << 10.0 << 100.0 << 60.0 << 100.0 << 100.0;
}

void TestStyleParsers::anchors()
{
    QFETCH(QString, anchors);
    QFETCH(QString, containerAnchors);
    QFETCH(double, left);
    QFETCH(double, width);
    QFETCH(double, expectedLeft);
    QFETCH(double, expectedWidth);
    QFETCH(double, expectedWidthInContainer);
    QCOMPARE(anchorLeft(anchors, left, 50), expectedLeft);
    QCOMPARE(anchorWidth(anchors, width, 50), expectedWidth);
    QCOMPARE(anchorWidthParents(anchors, containerAnchors, width, 50), expectedWidthInContainer);
}

void TestStyleParsers::panelParserRadius_data()
{
    QTest::addColumn<QString>("frameEdges");
    QTest::addColumn<QString>("radius");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<double>>("corners"); // top-left, top-right, bottom-left, bottom-right
    QTest::newRow("two corners") << u"ВерхЛево,НизПраво"_qs << u"8"_qs << true << QList<double>{8, 0, 0, 8};
    // The corner words are found inside the text, with or without a separator between them.
    QTest::newRow("all corners") << u"ВерхЛевоВерхПравоНизЛевоНизПраво"_qs << u"4.5"_qs << true
                                 << QList<double>{4.5, 4.5, 4.5, 4.5};
    // The radius matters once a corner is named. With no corner, even abc succeeds and gives four
    // zeros; with a corner, the same text makes the result empty.
    QTest::newRow("no corner, radius no number") << QString() << u"abc"_qs << true << QList<double>{0, 0, 0, 0};
    QTest::newRow("a corner, radius no number") << u"ВерхЛево"_qs << u"abc"_qs << false << QList<double>{};
    QTest::newRow("a corner, empty radius") << u"НизЛево"_qs << QString() << false << QList<double>{};
    QTest::newRow("lower-case corner word") << u"верхлево"_qs << u"abc"_qs << true << QList<double>{0, 0, 0, 0};
    // Words that the number reader would take are no decimal numbers.
    for (const QString &word : {u"inf"_qs, u"-inf"_qs, u"nan"_qs, u"Infinity"_qs, u"NaN"_qs, u"1e400"_qs})
        QTest::addRow("a corner, radius %s", qPrintable(word)) << u"ВерхПраво"_qs << word << false << QList<double>{};
}

void TestStyleParsers::panelParserRadius()
{
    QFETCH(QString, frameEdges);
    QFETCH(QString, radius);
    QFETCH(bool, ok);
    QFETCH(QList<double>, corners);
    const auto r = ::panelParserRadius(frameEdges, radius);
    QCOMPARE(r.has_value(), ok);
    // The result is read just where it has a value. The extra parentheses keep the macro from
    // splitting the braced list at its commas.
    if (ok)
        QCOMPARE((QList<double>{r->topLeft, r->topRight, r->bottomLeft, r->bottomRight}), corners);
}

void TestStyleParsers::brushStyleParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("filled");
    QTest::newRow("сплошной") << u"сплошной"_qs << true;
    QTest::newRow("сплошная") << u"сплошная"_qs << true;
    // The word also counts inside a longer text, in lower case.
    QTest::newRow("contained") << u"заливка_сплошная"_qs << true;
    QTest::newRow("без_заливки") << u"без_заливки"_qs << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("capitalised") << u"Сплошной"_qs << false;
}

void TestStyleParsers::brushStyleParse()
{
    QFETCH(QString, text);
    QFETCH(bool, filled);
    QCOMPARE(::brushStyleParse(text), filled);
}

void TestStyleParsers::shapeTypeParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ShapeType>("expected");
    QTest::newRow("прямоугольник") << u"прямоугольник"_qs << ShapeType::rectangle;
    QTest::newRow("квадрат") << u"квадрат"_qs << ShapeType::square;
    QTest::newRow("скругленный_прямоугольник") << u"скругленный_прямоугольник"_qs << ShapeType::roundRectangle;
    QTest::newRow("скругленный_квадрат") << u"скругленный_квадрат"_qs << ShapeType::roundSquare;
    QTest::newRow("эллипс") << u"эллипс"_qs << ShapeType::ellipse;
    QTest::newRow("круг") << u"круг"_qs << ShapeType::circle;
    // A text that matches no shape, be it capitalised, empty or unknown, gives a rectangle and no
    // error.
    QTest::newRow("capitalised круг") << u"Круг"_qs << ShapeType::rectangle;
    QTest::newRow("empty") << QString() << ShapeType::rectangle;
    QTest::newRow("unknown") << u"звезда"_qs << ShapeType::rectangle;
}

void TestStyleParsers::shapeTypeParse()
{
    QFETCH(QString, text);
    QFETCH(ShapeType, expected);
    QCOMPARE(::shapeTypeParse(text), expected);
    // The drawing selects on this order.
    QCOMPARE(int(ShapeType::circle), 5);
}

// The moc include below must stay: the Q_OBJECT class is defined in this .cpp, so its generated
// code has to be compiled here.
QTEST_MAIN(TestStyleParsers)
#include "tst_style_parsers.moc"
