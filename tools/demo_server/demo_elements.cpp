// The section "Элементы": a form with every kind of element the client draws
// (panels nested in tabs, a category group, shapes of every ShapeType,
// pictures tinted and not, memos, check boxes and radio buttons). Taps on
// them reach /mobile~forms/ElementEvent and get a reply without a command.
#include "demo_elements.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// A value of a record: UTF-8 text, a text or a nested record.
struct V {
    QJsonValue value;
    // These constructors are implicit so that a braced Props list can mix literals, QString values
    // and records. Numbers and flags are written as text.
    V(const char *utf8) : value(QString::fromUtf8(utf8)) {} // NOLINT
    V(const QString &text) : value(text) {}                 // NOLINT
    V(const QJsonObject &object) : value(object) {}         // NOLINT
};
using Props = std::initializer_list<std::pair<const char *, V>>;

// Builds a record from key and value pairs. QJsonObject keeps its keys sorted, so the order of the
// pairs is lost, and a key given twice keeps its last value.
QJsonObject obj(Props props)
{
    QJsonObject o;
    for (const auto &[key, v] : props)
        o.insert(QString::fromUtf8(key), v.value);
    return o;
}

// A record of the type at its box with the given texts.
QJsonObject item(const char *type, int left, int top, int width, int height, Props props = {})
{
    // The box and type go in after props, so they win over the same keys given there.
    QJsonObject o = obj(props);
    o.insert(QStringLiteral("Type"), QString::fromLatin1(type));
    o.insert(QStringLiteral("Left"), QString::number(left));
    o.insert(QStringLiteral("Top"), QString::number(top));
    o.insert(QStringLiteral("Width"), QString::number(width));
    o.insert(QStringLiteral("Height"), QString::number(height));
    return o;
}

// Works on a copy and returns it: the result has to be assigned back, as in panel = with(panel,
// ...), or the child is lost.
QJsonObject with(QJsonObject o, const QString &key, const QJsonObject &child)
{
    o.insert(key, child);
    return o;
}

// A star on a transparent ground, so a tint shows its outline.
QString star(const QColor &colour)
{
    // Draws on a square of 48 by 48 pixels with an alpha channel, and returns the PNG as base64
    // text ready for an RCDATA value.
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    QPolygonF shape;
    // Ten corners, 36 degrees apart, alternate between the outer radius 22 and the inner radius 9.
    // For i = 0 the angle is 90 degrees and the point (24, 2), the top tip; for i = 1 it is 126
    // degrees and about (18.7, 16.7). The sine is subtracted because y grows downwards in an
    // image.
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? 9 : 22;
        const double a = M_PI / 2 + i * M_PI / 5;
        shape << QPointF(24 + r * std::cos(a), 24 - r * std::sin(a));
    }
    p.drawPolygon(shape);
    // Painting has to end before the image is saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// The heading above a block of the form, 22 high; elementsForm places the block itself 28 below
// the heading's top.
QJsonObject caption(int top, const char *text)
{
    return item(
        "TLabel", 16, top, 368, 22,
        {{"Text", QString::fromUtf8(text)}, {"Font-size", "14"}, {"Font-style", "жирный"}, {"Anchors", "лево,верх"}});
}

// Adds one row with a shape of each type to a copy of the form and returns it.
QJsonObject shapes(QJsonObject form, int top)
{
    // The loop below runs to 6, the number of names here; a new type needs both changed.
    const char *types[] = {"прямоугольник",       "квадрат", "скругленный_прямоугольник",
                           "скругленный_квадрат", "эллипс",  "круг"};
    for (int i = 0; i < 6; ++i) {
        // Shapes 0, 2 and 4 are filled, 1, 3 and 5 are outlines.
        const bool solid = i % 2 == 0;
        // Lefts run 16, 78, 140 up to 326: a width of 56 and a gap of 6, so the last ends at 382
        // inside the form's 400. Shape 5 names its pen colour in words where the others give a
        // triple, and shape 3 alone sets Painting to a shade, so both ways are drawn.
        form.insert(QStringLiteral("shp%1").arg(i), item("TShape", 16 + i * 62, top, 56, 40,
                                                         {{"Name", QStringLiteral("shp%1").arg(i)},
                                                          {"ShapeType", QString::fromUtf8(types[i])},
                                                          {"BrushStyle", solid ? "сплошная" : "без_заливки"},
                                                          {"BrushColor", "255:200:000"},
                                                          {"PenColor", i == 5 ? "Красный" : "000:128:255"},
                                                          {"WidthLine", "2"},
                                                          {"Painting", i == 3 ? "темным" : ""},
                                                          {"Anchors", "лево,верх"}}));
    }
    return form;
}

// Builds a tab control with four pages, one of them hidden. Children are placed relative to their
// parent: the panel at 8, 8 is 350 by 150, and its button ends at 330 across and 126 down, inside
// it.
QJsonObject tabs(int top)
{
    QJsonObject pages = item("TTabbedPages", 16, top, 368, 220, {{"Anchors", "лево,верх,право"}});
    // Page one: a panel with its own label and button.
    QJsonObject panel = item("TGradientPanel", 8, 8, 350, 150,
                             {{"Text", "Панель на вкладке"},
                              {"Alignment", "влево"},
                              {"Radius", "10"},
                              {"FrameEdges", "ВерхЛево,ВерхПраво,НизЛево,НизПраво"},
                              {"Shadow", "3"},
                              {"ClientColor", "230:240:255"},
                              {"Painting", "светлым"},
                              {"BorderWidth", "2"},
                              {"Font-size", "10"},
                              {"EventHandler", "OnClick"}});
    panel = with(panel, QStringLiteral("lblInner"),
                 item("TLabel", 12, 100, 200, 20, {{"Text", "Метка внутри панели"}, {"Font-color", "Серый"}}));
    panel = with(panel, QStringLiteral("btnInner"),
                 item("TButton", 230, 96, 100, 30,
                      {{"Text", "Кнопка"}, {"Back-color", "000:128:255"}, {"Font-color", "Белый"}}));
    // Pages are made with obj, not item, so they carry no box of their own; Index gives their
    // place among the tabs.
    QJsonObject first = obj({{"Type", "TTabPagePanel"}, {"Index", "1"}, {"Text", "Панель & кнопка"}});
    first = with(first, QStringLiteral("pnlTab"), panel);
    QJsonObject second = obj({{"Type", "TTabPagePanel"}, {"Index", "2"}, {"Text", "Флажки"}, {"Font-style", "курсив"}});
    // One box is checked and the other is not, so both states show on the page.
    second =
        with(second, QStringLiteral("chkMail"),
             item("TSectionCheckBox", 70, 10, 60, 30, {{"Text", "Письмом"}, {"Checked", "1"}, {"Anchors", "лево"}}));
    second =
        with(second, QStringLiteral("chkSms"),
             item("TSectionCheckBox", 70, 50, 60, 30, {{"Text", "По SMS"}, {"Checked", "0"}, {"Anchors", "лево"}}));
    // The hidden page sits between visible ones: a client that leaves it out goes from Index 2
    // straight to 4.
    QJsonObject hidden = obj({{"Type", "TTabPagePanel"}, {"Index", "3"}, {"Text", "Скрытая"}, {"Visible", "0"}});
    QJsonObject third = obj({{"Type", "TTabPagePanel"}, {"Index", "4"}, {"Text", "Длинная вкладка справа"}});
    third = with(third, QStringLiteral("lblThird"),
                 item("TLabel", 10, 10, 300, 20, {{"Text", "Вкладки прокручиваются вбок"}}));
    // The sorted keys put tabHidden ahead of tabSecond in the JSON, so the tab order has to come
    // from Index and not from the order of the members.
    pages.insert(QStringLiteral("tabFirst"), first);
    pages.insert(QStringLiteral("tabSecond"), second);
    pages.insert(QStringLiteral("tabHidden"), hidden);
    pages.insert(QStringLiteral("tabThird"), third);
    return pages;
}

// Two panels in one group, 110 and 90 high, which together take 200 of the group's 230.
QJsonObject categories(int top)
{
    QJsonObject group = item("TCategoryPanelGroup", 16, top, 368, 230, {{"Anchors", "лево,верх,право"}});
    // A category panel gives a Height but no Left, Top or Width, and its heading is under Caption
    // where other elements use Text.
    QJsonObject one =
        obj({{"Type", "TCategoryPanel"}, {"Caption", "Доставка"}, {"Height", "110"}, {"Font-size", "12"}});
    // The two radio buttons share this panel as their parent, and just one starts checked. The
    // lower one ends at 80, inside the panel's 110.
    one = with(one, QStringLiteral("rbPost"),
               item("TRadioButton", 10, 10, 160, 30,
                    {{"Name", "rbPost"}, {"Text", "Почтой"}, {"Checked", "1"}, {"Anchors", "лево"}}));
    one = with(one, QStringLiteral("rbHand"),
               item("TRadioButton", 10, 50, 160, 30,
                    {{"Name", "rbHand"}, {"Text", "Лично"}, {"Checked", "0"}, {"Anchors", "лево"}}));
    QJsonObject two =
        obj({{"Type", "TCategoryPanel"}, {"Caption", "Примечание"}, {"Height", "90"}, {"Font-style", "курсив"}});
    two = with(two, QStringLiteral("memNote"),
               item("TMemo", 10, 10, 330, 70,
                    {{"Name", "memNote"},
                     {"Text", "Нажмите, чтобы изменить примечание."},
                     {"Hint", "Примечание"},
                     {"Anchors", "лево,верх"}}));
    group.insert(QStringLiteral("catDelivery"), one);
    group.insert(QStringLiteral("catNote"), two);
    return group;
}

// A panel whose content is larger than its box both ways. The box is 368 by 110; the wide label
// reaches 648 across and the low one 180 down, so 280 and 70 lie outside until it is scrolled.
QJsonObject scrollingPanel(int top)
{
    QJsonObject panel = item("TGradientPanel", 16, top, 368, 110,
                             {{"Text", ""},
                              {"Scrolling", "1"},
                              {"Xscroll", "40"},
                              {"Back-color", "245:245:245"},
                              {"Radius", "0"},
                              {"Anchors", "лево,верх,право"}});
    panel = with(panel, QStringLiteral("lblWide"),
                 item("TLabel", 8, 8, 640, 20,
                      {{"Text", "Панель прокручивается в обе стороны: эта строка шире панели, "
                                "а метка ниже видна после прокрутки вниз."}}));
    panel = with(panel, QStringLiteral("lblLow"),
                 item("TLabel", 8, 160, 300, 20, {{"Text", "Нижняя метка прокручиваемой панели"}}));
    return panel;
}

// Stacks the blocks from the top by fixed numbers. A heading mostly starts 12 below the block
// before it: the shapes end at 80 and the next heading is at 92, the tabs end at 436 and theirs
// follows at 448. A block that grows or is added means moving every Top after it, and the last
// panel, ending at 1180, must stay within the Height of 1320.
QJsonObject elementsForm()
{
    QJsonObject form = obj({{"Type", "TForm"},
                            {"Name", "frmElements"},
                            {"Path", ""},
                            {"Left", "0"},
                            {"Top", "0"},
                            {"Width", "400"},
                            {"Height", "1320"},
                            {"Font-name", "Roboto"},
                            {"Font-size", "12"},
                            {"Font-style", ""},
                            {"Font-color", ""},
                            {"Back-color", "Белый"},
                            {"Anchors", "лево,верх"},
                            {"OnOpen", ""}});
    form.insert(QStringLiteral("lblShapes"), caption(12, "Фигуры"));
    form = shapes(form, 40);
    form.insert(QStringLiteral("lblPictures"), caption(92, "Рисунки"));
    // Drawn once and used by four images, so what differs between them comes from their own
    // settings and not from the picture.
    const QString picture = star(QColor(0x2e, 0x7d, 0x32));
    // The images stand 64 apart, 56 wide with a gap of 8. This one sets no PaintingPic and is the
    // untinted picture to compare the next two with.
    form.insert(QStringLiteral("imgPlain"), item("TImage", 16, 120, 56, 56, {{"RCDATA", picture}}));
    form.insert(QStringLiteral("imgTheme"),
                item("TImage", 80, 120, 56, 56, {{"RCDATA", picture}, {"PaintingPic", "подТему"}}));
    // The tint colour is given by Back-color here, while imgTheme names none.
    form.insert(QStringLiteral("imgRed"), item("TImage", 144, 120, 56, 56,
                                               {{"RCDATA", picture}, {"PaintingPic", "1"}, {"Back-color", "Красный"}}));
    form.insert(QStringLiteral("imgPopupmenu"), item("TImage", 208, 120, 56, 56, {{"RCDATA", picture}}));
    form.insert(QStringLiteral("imgNone"), item("TImage", 272, 120, 56, 56, {{"RCDATA", ""}}));
    form.insert(QStringLiteral("lblTabs"), caption(188, "Вкладки"));
    form.insert(QStringLiteral("tabsDemo"), tabs(216));
    form.insert(QStringLiteral("lblCategories"), caption(448, "Группа панелей"));
    form.insert(QStringLiteral("catDemo"), categories(476));
    form.insert(QStringLiteral("lblScroll"), caption(718, "Прокрутка панели"));
    form.insert(QStringLiteral("pnlScroll"), scrollingPanel(746));
    form.insert(QStringLiteral("lblToggles"), caption(868, "Флажки и переключатели"));
    // Check boxes at 76 and radio buttons at 200 form two columns that share the rows at 896 and
    // 930.
    form.insert(QStringLiteral("chkAgree"), item("TSectionCheckBox", 76, 896, 60, 30,
                                                 {{"Text", "Согласен"}, {"Checked", "1"}, {"Anchors", "лево"}}));
    form.insert(QStringLiteral("chkNews"),
                item("TSectionCheckBox", 76, 930, 60, 30,
                     {{"Text", "Новости"}, {"Checked", "0"}, {"Anchors", "лево"}, {"Font-color", "000:128:255"}}));
    // This pair lies directly on the form, while rbPost and rbHand have a category panel as
    // parent, so the section holds two separate pairs with one button checked in each.
    form.insert(QStringLiteral("rbDay"),
                item("TRadioButton", 200, 896, 120, 30,
                     {{"Name", "rbDay"}, {"Text", "Днём"}, {"Checked", "1"}, {"Anchors", "лево"}}));
    form.insert(QStringLiteral("rbEvening"),
                item("TRadioButton", 200, 930, 120, 30,
                     {{"Name", "rbEvening"}, {"Text", "Вечером"}, {"Checked", "0"}, {"Anchors", "лево"}}));
    form.insert(QStringLiteral("lblMemo"), caption(976, "Заметка"));
    form.insert(QStringLiteral("memDemo"), item("TMemo", 16, 1004, 368, 80,
                                                {{"Name", "memDemo"},
                                                 {"Hint", "Заметка"},
                                                 {"Enabled", "0"},
                                                 {"Text", "Заметка из нескольких строк: нажмите на неё, чтобы открыть "
                                                          "окно ввода текста.\nВторая строка."},
                                                 {"Anchors", "лево,верх,право"}}));
    // Takes OnClick like the panel on the first tab, but directly on the form. It names two
    // corners in FrameEdges where that one names all four.
    QJsonObject panel = item("TGradientPanel", 16, 1100, 368, 80,
                             {{"Text", "Панель с событием"},
                              {"EventHandler", "OnClick"},
                              {"Radius", "12"},
                              {"FrameEdges", "ВерхЛево,ВерхПраво"},
                              {"Shadow", "4"},
                              {"Back-color", "255:243:224"},
                              {"Font-color", "000:128:255"},
                              {"Font-size", "12"},
                              {"Anchors", "лево,верх,право"}});
    form.insert(QStringLiteral("pnlEvent"), panel);
    return form;
}

} // namespace

// Builds the form anew on each call, picture included, and keeps nothing between calls.
QByteArray demoElementsSection()
{
    const QJsonObject document = obj({{"Path", ""}, {"Name", "Элементы"}, {"Form", elementsForm()}});
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}
