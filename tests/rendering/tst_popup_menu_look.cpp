// The popup menu of a form element must stand out from the page it opens
// over, in each of the three themes.
#include <QMenu>
#include <QTest>

#include "models/app_context.h"
#include "form_widgets/element_popup_menu.h"
#include "json_models/form_elements/form_popup_menu.h"
#include "models/theme_model.h"
#include "support/test_env.h"

// Each data row names a theme; the test applies it, opens a two-item menu over a shown page, grabs
// the menu as an image and judges it by sampled pixels. One pixel near the right side stands for
// the panel and must nearly match the theme's background, while the middle of each side must
// differ clearly from that panel pixel.
class TestPopupMenuLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void panelAndEdge_data();
    void panelAndEdge();
};

// Sums the red, green and blue differences, so the result runs from 0 to 765 and alpha is ignored.
// White against (240, 240, 240) gives 45: too far to pass as the same shade (below 12), too near
// to pass as an edge (above 60).
static int distance(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

void TestPopupMenuLook::panelAndEdge_data()
{
    QTest::addColumn<int>("theme");
    QTest::newRow("standard") << int(ThemeType::standart);
    QTest::newRow("light") << int(ThemeType::light);
    QTest::newRow("dark") << int(ThemeType::dark);
}

void TestPopupMenuLook::panelAndEdge()
{
    QFETCH(int, theme);
    AppContext context;
    ThemeModel &model = context.theme();
    model.changeTheme(ThemeType(theme));

    QWidget page;
    page.resize(410, 720);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    PopupMenu menu;
    menu.type = QStringLiteral("TPopupMenu");
    for (const char *caption : {"Распечатать", "Копия по почте"}) {
        MenuItem item;
        item.caption = QString::fromUtf8(caption);
        item.name = item.caption;
        menu.menuItems << item;
    }
    QMenu *shown =
        element_popup_menu::showContextMenu(&page, menu, page.mapToGlobal(QPoint(100, 100)), model, QColor(), {});
    QTRY_VERIFY(shown->isVisible());
    const QImage image = shown->grab().toImage();
    // Keeps the sample at width - 6 inside the image and apart from both side edges.
    QVERIFY(image.width() > 20 && image.height() > 20);

    // The panel has the page's background; an edge of another shade bounds it.
    const QColor panel = image.pixelColor(image.width() - 6, image.height() / 2);
    QVERIFY2(distance(panel, model.backgroundColor()) < 12, qPrintable(panel.name()));
    // Midpoints keep the samples away from the corners, where two sides meet.
    for (const QPoint edge : {QPoint(0, image.height() / 2), QPoint(image.width() - 1, image.height() / 2),
                              QPoint(image.width() / 2, 0), QPoint(image.width() / 2, image.height() - 1)})
        QVERIFY2(distance(image.pixelColor(edge), panel) > 60, qPrintable(image.pixelColor(edge).name()));
    shown->close();
}

QTEST_MAIN(TestPopupMenuLook)
#include "tst_popup_menu_look.moc"
