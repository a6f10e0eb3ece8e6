// Test tables are written with plain literals.
#undef QT_NO_CAST_FROM_ASCII

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBlock>

#include "app/my_app.h"
#include "authorization/vorna_auth.h"
#include "form_widgets/overlay_scroll_bar.h"
#include "ui/signin_field.h"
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
    void refusedPictureAskedOnce_data();
    void refusedPictureAskedOnce();
    void oneKindOfScrollBar();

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
    // The blocks' places in the picture's own pixels (twice as many at scale 2).
    const QTransform toPixels = QTransform::fromScale(shot.devicePixelRatio(), shot.devicePixelRatio());
    const QRect linkBlock =
        toPixels.mapRect(layout->blockBoundingRect(view->refusingDocument()->begin())).toAlignedRect() & shot.rect();
    const QRect pictureBlock =
        toPixels.mapRect(layout->blockBoundingRect(view->refusingDocument()->begin().next())).toAlignedRect() &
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

void TestHtmlLook::refusedPictureAskedOnce_data()
{
    QTest::addColumn<QString>("size"); // the picture's attributes
    QTest::newRow("sized") << " width=\"48\" height=\"48\"";
    QTest::newRow("unsized") << "";
}

// A memo shown for the whole session is laid out and drawn again and again:
// its refused picture is asked for once, not once more on every paint (each
// ask held its address for as long as the memo lived), and stays blank.
void TestHtmlLook::refusedPictureAskedOnce()
{
    QFETCH(QString, size);
    setTheme(0);
    const QString picture = f.server->baseUrl() + "/logo.png";
    CustomFormField *w = memo("<p>Памятка</p><p><img src=\"" + picture + "\"" + size + "></p>", 160);
    HtmlShow *view = w->htmlView();
    QVERIFY(view);
    QTRY_VERIFY(!view->isLoading());
    for (int i = 0; i < 5; ++i) {
        view->viewport()->grab();
        view->refusingDocument()->markContentsDirty(0, view->refusingDocument()->characterCount());
        view->viewport()->grab();
    }
    QCOMPARE(view->refusingDocument()->refused(), QList<QUrl>{QUrl(picture)});
    QVERIFY(f.server->requests().isEmpty());
}

// Every bar that shows is the thin overlay bar of the sections (or its thin
// horizontal kin): no arrows, at most 8 wide, wholly inside the window;
// the memo's text, the city list and the sign-in page alike.
void TestHtmlLook::oneKindOfScrollBar()
{
    OverlayScrollBar::useEverywhere();
    setTheme(0);
    QString html;
    for (int i = 0; i < 60; ++i)
        html += "<p>Строка памятки номер " + QString::number(i) + " с длинным текстом, который не помещается</p>";
    CustomFormField *w = memo(html, 120);
    QTRY_VERIFY(!w->htmlView()->isLoading());
    auto *cities = new CompletionField("Город", f.page);
    QStringList names;
    for (int i = 0; i < 40; ++i)
        names << "Город " + QString::number(i);
    cities->setSource([names] { return names; });
    cities->move(0, 300);
    cities->resize(400, 300);
    cities->show();
    f.nav->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.nav.get()));
    cities->field()->setFocus();
    // Typed as a Russian keyboard types it.
    QTest::sendKeyEvent(QTest::Press, cities->field(), Qt::Key_unknown, QString("Г"), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, cities->field(), Qt::Key_unknown, QString("Г"), Qt::NoModifier);
    QTRY_VERIFY(cities->options()->isVisible() && cities->options()->count() > 5);
    cities->options()->setFixedHeight(120);
    auto *signIn = new VornaAuth(f.context.get());
    f.nav->push(signIn);
    QTRY_VERIFY(signIn->isVisible());
    const QRect window = f.nav->rect();
    QString faults;
    int overlays = 0;
    for (QWidget *top : {static_cast<QWidget *>(f.page), static_cast<QWidget *>(signIn)}) {
        top->show();
        QCoreApplication::processEvents();
        for (QScrollBar *bar : top->findChildren<QScrollBar *>()) {
            if (!bar->isVisibleTo(f.nav.get()))
                continue;
            QStyleOptionSlider o;
            o.initFrom(bar);
            o.orientation = bar->orientation();
            o.minimum = bar->minimum();
            o.maximum = bar->maximum();
            o.pageStep = bar->pageStep();
            const QRect arrow =
                bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarAddLine, bar);
            const int extent = bar->orientation() == Qt::Vertical ? bar->width() : bar->height();
            const QRect at(bar->mapTo(f.nav.get(), QPoint(0, 0)), bar->size());
            QWidget *area = bar->parentWidget();
            while (area && !qobject_cast<QAbstractScrollArea *>(area))
                area = area->parentWidget();
            const QString name = area ? area->objectName() + " (" + area->metaObject()->className() + ")" : "?";
            overlays += qobject_cast<OverlayScrollBar *>(bar) != nullptr;
            if (bar->orientation() == Qt::Vertical && !qobject_cast<OverlayScrollBar *>(bar))
                faults += name + ": the toolkit's bar; ";
            if (extent > 8)
                faults += name + QStringLiteral(": %1 wide; ").arg(extent);
            if (!arrow.isEmpty())
                faults += name + ": arrows; ";
            if (!window.contains(at) && top->isVisible())
                faults += name + ": cut off; ";
        }
        top->hide();
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
    QVERIFY(overlays >= 2);
}

QTEST_MAIN(TestHtmlLook)
#include "tst_html_look.moc"
