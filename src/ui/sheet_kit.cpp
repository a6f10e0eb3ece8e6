/*
 * Makes coloured pictures from SVG resources and runs the head bar of a sheet. Pictures go through
 * the pixmap cache, so the file is read and rendered when no cached copy is found. In the bar, a
 * press stores the pointer's place and the panel's height, moves turn the distance into a height
 * factor, and the release decides between a title click and closing. setColors() supplies the
 * bar's colour and the arrow's icon, so it belongs before the first showing.
 */
#include "ui/sheet_kit.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>
#include <QSvgRenderer>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

#include "ui/navigator.h"
#include "models/theme_model.h"

// Stays outside the namespace below, because Q_INIT_RESOURCE cannot be used inside one.
static void initHomeResources() { Q_INIT_RESOURCE(home); }

namespace {

void ensureResources()
{
    static bool done = false;
    if (!done) {
        initHomeResources();
        done = true;
    }
}

} // namespace

QPixmap homePixmap(const QString &name, const QColor &color, int size)
{
    // The application's ratio is the highest among its screens, so the picture is sharp on the
    // densest of them.
    return homePixmap(name, color, size, qApp ? qApp->devicePixelRatio() : 1.0);
}

QPixmap homePixmap(const QString &name, const QColor &color, int size, qreal dpr)
{
    // Made once per name, colour, size and scale and kept in the pixmap
    // cache: screens that rebuild get the same pixmap, so the images the
    // style and the icon engine derive from it are reused as well.
    const QString key = QStringLiteral("lk-home:%1:%2:%3:%4")
                            .arg(name, QString::number(color.rgba(), 16), QString::number(size), QString::number(dpr));
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    ensureResources();
    // A file that does not open leaves svg empty, and the result is a transparent pixmap, cached
    // like the others.
    QFile f(QStringLiteral(":/home/%1.svg").arg(name));
    QByteArray svg;
    if (f.open(QIODevice::ReadOnly))
        svg = f.readAll();
    // The SVG takes the colour without its alpha, which is applied once as the painter's opacity
    // below: alpha 128 paints at about half strength.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    // Size 24 at scale 2 makes 48 by 48 real pixels. With the ratio set before the painter opens,
    // the drawing below still counts in units of 24.
    pm = QPixmap(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter p(&pm);
    p.setOpacity(color.alphaF());
    renderer.render(&p, QRectF(0, 0, size, size));
    // The painter lets go of the pixmap before the cache and the caller share it.
    p.end();
    QPixmapCache::insert(key, pm);
    return pm;
}

QIcon homeIcon(const QString &name, const QColor &color, int size) { return QIcon(homePixmap(name, color, size)); }

SheetHeader::SheetHeader(Overlay *sheet, const QString &title, int titlePixelSize, QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_back(new QToolButton), m_title(new QLabel(title))
{
    setObjectName(QStringLiteral("sheetHeader"));
    setFixedHeight(50);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(0);
    m_back->setObjectName(QStringLiteral("sheetBack"));
    m_back->setAccessibleName(QStringLiteral("Назад"));
    m_back->setToolTip(QStringLiteral("Назад"));
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(30, 30));
    m_back->setFixedSize(44, 44);
    m_back->setCursor(Qt::PointingHandCursor);
    connect(m_back, &QToolButton::clicked, sheet, [sheet] { sheet->done({}); });
    // Escape is the back arrow, with whatever else the sheet ties to it.
    sheet->setEscapeAction([back = QPointer<QToolButton>(m_back)] {
        // Null once the button has been deleted, so Escape then does nothing here.
        if (back)
            back->click();
    });
    row->addWidget(m_back);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont f = m_title->font();
    f.setPixelSize(titlePixelSize);
    m_title->setFont(f);
    row->addWidget(m_title, 1);
    row->addSpacing(70);
}

void SheetHeader::setColors(const ThemeColors &colors)
{
    m_color = colors.primary;
    m_back->setIcon(homeIcon(QStringLiteral("back"), colors.text, 30));
    m_back->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(colors.text)));
    update();
}

// A positive maxFactor also switches off closing by a drag, which mouseReleaseEvent() allows while
// it is 0 or less. minFactor must not exceed maxFactor, as std::clamp() requires.
void SheetHeader::setDragRange(double minFactor, double maxFactor)
{
    m_minFactor = minFactor;
    m_maxFactor = maxFactor;
    m_factor = maxFactor;
}

void SheetHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = rect();
    const qreal radius = 20;
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + radius);
    // Angles grow anticlockwise from three o'clock, so 180 with a sweep of -90 runs from the left
    // edge up to the top.
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.right(), r.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, m_color);
}

void SheetHeader::mousePressEvent(QMouseEvent *e)
{
    // Global coordinates, because the bar itself moves while the sheet is resized and local ones
    // would shift with it.
    m_pressY = int(e->globalPosition().y());
    m_startHeight = m_sheet->panel()->height();
    e->accept();
}

void SheetHeader::mouseMoveEvent(QMouseEvent *e)
{
    // Without a height range there is nothing to resize, and a sheet of height 0 would divide by
    // zero below.
    if (m_pressY < 0 || m_maxFactor <= 0 || !m_sheet->height())
        return;
    const int dy = int(e->globalPosition().y()) - m_pressY;
    // Dragging down shrinks the sheet: a panel of 400 in a sheet of 800, pulled down by 80, gives
    // (400 - 80) / 800 = 0.4.
    const double f = double(m_startHeight - dy) / m_sheet->height();
    m_factor = std::clamp(f, m_minFactor, m_maxFactor);
    m_sheet->setHeightFactor(m_factor);
    // Posted rather than sent, so the sheet receives it from the event loop after this handler has
    // returned.
    QCoreApplication::postEvent(m_sheet, new QEvent(QEvent::LayoutRequest));
}

void SheetHeader::mouseReleaseEvent(QMouseEvent *e)
{
    const int dy = m_pressY < 0 ? 0 : int(e->globalPosition().y()) - m_pressY;
    m_pressY = -1;
    // Less than 5 pixels of vertical movement counts as a click rather than a drag.
    if (std::abs(dy) < 5 && m_title->geometry().contains(e->position().toPoint()))
        emit titleClicked();
    // Integer division: from a height of 600 a drag of 201 closes and one of 200 does not.
    if (m_dragToClose && m_maxFactor <= 0 && dy > m_startHeight / 3)
        m_sheet->done({});
}

void styleSheetPanel(Overlay *sheet, const ThemeColors &colors, const QString &ownRules)
{
    QWidget *panel = sheet->panel();
    panel->setAutoFillBackground(false);
    // Has the panel paint the background given by its style sheet, rounded corners included.
    panel->setAttribute(Qt::WA_StyledBackground, true);
    const QString css = QStringLiteral("#overlayPanel { background: %1; border-top-left-radius: 20px;"
                                       " border-top-right-radius: 20px; }")
                            .arg(cssColor(colors.background)) +
                        ownRules;
    // Setting a style sheet restyles the panel and its children, so an unchanged one is skipped.
    if (panel->styleSheet() != css)
        panel->setStyleSheet(css);
}
