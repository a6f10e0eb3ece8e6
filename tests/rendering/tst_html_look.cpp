// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include "app/my_app.h"
#include "form_widgets/custom_form_field.h"
#include "form_widgets/form_field_widget/html_show.h"
#include "json_models/json_reader.h"
#include "rendering_fixture.h"
#include "support/contrast.h"
#include "support/test_env.h"

// The HTML memo of a form as it is drawn in the themes.
class TestHtmlLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestEnvironment(); }
    void init()
    {
        m_before = QApplication::palette();
        f.setUp();
    }
    void cleanup()
    {
        f.tearDown();
        QApplication::setPalette(m_before);
    }

    void linkAndPictureInTheme_data();
    void linkAndPictureInTheme();

private:
    void setTheme(int theme)
    {
        f.theme().changeTheme(ThemeType(theme));
        QApplication::setPalette(MyApp::themePalette(f.theme(), QApplication::palette()));
    }
    CustomFormField *memo(const QString &html, int height);

    RenderingFixture f;
    QPalette m_before;
};

CustomFormField *TestHtmlLook::memo(const QString &html, int height)
{
    const QJsonObject o{{"Type", "TSectionPanel"},
                        {"Name", "note"},
                        {"Left", "10"},
                        {"Top", "20"},
                        {"Width", "300"},
                        {"Height", QString::number(height)},
                        {"Enabled", "1"},
                        {"Anchors", "лево"},
                        {"content", html},
                        {"ReadOnly", "0"}};
    const FSectionPanel p = recordFrom<FSectionPanel>(json(o));
    auto *w = new CustomFormField(f.context.get(), p, 410, f.page);
    w->show();
    return w;
}

// Pixels that differ from the fill by more than anti-aliasing's fringe.
static bool ink(const QColor &c, const QColor &fill)
{
    return std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) + std::abs(c.blue() - fill.blue()) > 60;
}

void TestHtmlLook::linkAndPictureInTheme_data()
{
    QTest::addColumn<int>("builtIn"); // the theme the memo was made in
    QTest::addColumn<int>("shownIn"); // the theme it is drawn in
    QTest::newRow("dark") << 2 << 2;
    QTest::newRow("made in standart, then dark") << 0 << 2;
    QTest::newRow("made in dark, then light") << 2 << 1;
}

// The link reads on the memo's fill in the theme it is drawn in (4.5 : 1),
// also after the theme changed under it; the external picture is not
// fetched and leaves a blank place, not the toolkit's broken-picture glyph.
void TestHtmlLook::linkAndPictureInTheme()
{
    QFETCH(int, builtIn);
    QFETCH(int, shownIn);
    setTheme(builtIn);
    const QString picture = f.server->baseUrl() + "/logo.png";
    CustomFormField *w = memo("<p><a href=\"https://example.org\">Подробнее о порядке</a></p>"
                              "<p><img src=\"" +
                                  picture + "\" width=\"48\" height=\"48\"></p>",
                              160);
    HtmlShow *view = w->htmlView();
    QVERIFY(view);
    QTRY_VERIFY(!view->isLoading());
    setTheme(shownIn);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QImage shot = view->viewport()->grab().toImage();
    const QColor fill = shot.pixelColor(shot.width() - 1, shot.height() - 1);
    QAbstractTextDocumentLayout *layout = view->refusingDocument()->documentLayout();
    const QRect linkBlock = layout->blockBoundingRect(view->refusingDocument()->begin()).toRect() & shot.rect();
    const QRect pictureBlock = layout->blockBoundingRect(view->refusingDocument()->begin().next()).toRect() &
                               shot.rect();
    QVERIFY(!linkBlock.isEmpty() && !pictureBlock.isEmpty());
    double best = 1;
    QColor link;
    for (int y = linkBlock.top(); y <= linkBlock.bottom(); ++y)
        for (int x = linkBlock.left(); x <= linkBlock.right(); ++x)
            if (const double r = contrastRatio(shot.pixelColor(x, y), fill); r > best) {
                best = r;
                link = shot.pixelColor(x, y);
            }
    int glyph = 0;
    for (int y = pictureBlock.top(); y <= pictureBlock.bottom(); ++y)
        for (int x = pictureBlock.left(); x <= pictureBlock.right(); ++x)
            glyph += ink(shot.pixelColor(x, y), fill);
    QVERIFY2(best >= 4.5,
             qPrintable(QStringLiteral("link %1 on %2: %3 : 1").arg(link.name(), fill.name()).arg(best, 0, 'f', 2)));
    QVERIFY2(glyph == 0, qPrintable(QStringLiteral("%1 pixels drawn in the picture's place").arg(glyph)));
    QVERIFY(view->refusingDocument()->refused().contains(QUrl(picture)));
    QVERIFY(f.server->requests().isEmpty());
}

QTEST_MAIN(TestHtmlLook)
#include "tst_html_look.moc"
