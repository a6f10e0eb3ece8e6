/*
 * Draws an SVG picture from the resources, recoloured, with a round halo while pressed or focused.
 * The picture is read and parsed again on each paint, so a new colour only needs update().
 */
#include "form_widgets/svg_icon_button.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

static void initFileResources()
{
    Q_INIT_RESOURCE(files);
    Q_INIT_RESOURCE(home);
}

SvgIconButton::SvgIconButton(const QString &picture, const QString &name, int iconSize, QWidget *parent)
    : QAbstractButton(parent), m_picture(picture), m_iconSize(iconSize)
{
    setAccessibleName(name);
    setToolTip(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QByteArray SvgIconButton::svgText(const QString &picture)
{
    // The static runs the registration once, on the first call, before a resource path is opened.
    static const bool ready = (initFileResources(), true);
    Q_UNUSED(ready);
    const QString path = picture.startsWith(u"home/") ? QStringLiteral(":/%1.svg").arg(picture)
                                                      : QStringLiteral(":/files/%1.svg").arg(picture);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void SvgIconButton::setIconColor(const QColor &c)
{
    if (m_color == c)
        return;
    m_color = c;
    update();
}

// Leaves 8 pixels on each side of the icon: 24 gives 40.
QSize SvgIconButton::sizeHint() const { return QSize(m_iconSize + 16, m_iconSize + 16); }

void SvgIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown() || hasFocus()) {
        QColor halo = m_color;
        // The halo's alpha replaces the icon colour's own: 60 of 255 while pressed, 30 for focus
        // alone.
        halo.setAlpha(isDown() ? 60 : 30);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        const int d = qMin(width(), height());
        p.drawEllipse(QRect((width() - d) / 2, (height() - d) / 2, d, d));
    }
    QByteArray svg = svgText(m_picture);
    // The hex name has no alpha, so transparency is applied as the painter's opacity below; a
    // disabled button takes 0.4 instead.
    svg.replace("currentColor", m_color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    p.setOpacity(isEnabled() ? m_color.alphaF() : 0.4);
    const QRectF box((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize);
    renderer.render(&p, box);
}
