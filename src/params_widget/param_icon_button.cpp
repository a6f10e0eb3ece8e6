/*
 * Draws a button as a line icon in a single colour, scaled to the space it gets. The setters only
 * store a value and ask for a repaint; paintEvent() works out a centred square and the state
 * effects, then hands over to the static paintIcon(), which needs no button and so can draw the
 * same icons with another painter. readableOn() is a separate helper that adjusts a colour before
 * it is used.
 */
#include "params_widget/param_icon_button.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

ParamIconButton::ParamIconButton(Icon icon, const QString &name, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setAccessibleName(name);
    setToolTip(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ParamIconButton::setIcon(Icon icon)
{
    m_icon = icon;
    update();
}

void ParamIconButton::setColor(const QColor &c)
{
    m_color = c;
    update();
}

void ParamIconButton::setIconSize(int size)
{
    m_size = size;
    // sizeHint() depends on m_size, so the layout has to be told as well; update() alone would
    // repaint at the old size.
    updateGeometry();
    update();
}

QSize ParamIconButton::sizeHint() const { return QSize(m_size + 8, m_size + 8); }

void ParamIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the default hint of 32 x 32 this is min(30, 24) = 24, and the halo radius of 14 fits in
    // the 16 available. A smaller button shrinks the icon.
    const double s = std::min(std::min(width(), height()) - 2, m_size);
    const QPointF c(width() / 2.0, height() / 2.0);
    const QRectF box(c.x() - s / 2, c.y() - s / 2, s, s);
    QColor colour = m_color;
    if (!isEnabled())
        colour.setAlpha(100);
    if (isDown() || hasFocus()) {
        QColor halo = colour;
        halo.setAlpha(isDown() ? 60 : 30);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(c, s / 2 + 2, s / 2 + 2);
    }
    paintIcon(p, m_icon, box, colour);
}

QColor ParamIconButton::readableOn(const QColor &colour, const QColor &background)
{
    auto luminance = [](const QColor &c) { return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF(); };
    if (std::abs(luminance(colour) - luminance(background)) >= 0.45)
        return colour;
    // Steps away from the background until the luminances differ by 0.45. Orange (255, 165, 0) on
    // white is about 0.68 against 1; one darker(125) scales it by 0.8 to 0.54, a gap of 0.46, and
    // the loop ends. The cap of eight stops it for a colour that cannot get there, such as black
    // on a dark background, which scaling leaves black.
    const bool darkBackground = luminance(background) < 0.5;
    QColor out = colour;
    for (int i = 0; i < 8 && std::abs(luminance(out) - luminance(background)) < 0.45; ++i)
        out = darkBackground ? out.lighter(125) : out.darker(125);
    return out;
}

void ParamIconButton::paintIcon(QPainter &p, Icon icon, const QRectF &box, const QColor &colour)
{
    // Only the width sets the scale, so the box is expected to be square. The pen is 2 wide at
    // size 24 and does not go below 1.5.
    const double s = box.width();
    QPen pen(colour, std::max(1.5, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double u = s / 24; // drawn on a 24 grid
    auto at = [&](double x, double y) { return QPointF(box.left() + x * u, box.top() + y * u); };
    // Filled shapes drop the pen so that its width does not enlarge them; the outline pen is put
    // back for whatever is drawn next.
    auto triangle = [&](QPointF a, QPointF b, QPointF d) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPolygon(QPolygonF{a, b, d});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    };
    switch (icon) {
    case Icon::Calendar:
        p.drawRoundedRect(QRectF(at(3, 5), at(21, 21)), 2 * u, 2 * u);
        p.drawLine(at(3, 10), at(21, 10));
        p.drawLine(at(8, 3), at(8, 7));
        p.drawLine(at(16, 3), at(16, 7));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawRect(QRectF(at(6 + col * 5, 13 + row * 4), QSizeF(2.5 * u, 2.5 * u)));
        break;
    case Icon::Step:
        triangle(at(7, 10), at(17, 10), at(12, 4));
        triangle(at(7, 14), at(17, 14), at(12, 20));
        break;
    case Icon::Ellipsis:
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(at(5 + i * 7, 12), 2 * u, 2 * u);
        break;
    case Icon::DropDown:
    case Icon::ArrowDown:
        triangle(at(7, 10), at(17, 10), at(12, 15));
        break;
    case Icon::ArrowRight:
        triangle(at(10, 7), at(10, 17), at(15, 12));
        break;
    case Icon::Back:
        p.drawLine(at(20, 12), at(5, 12));
        p.drawLine(at(11, 6), at(5, 12));
        p.drawLine(at(11, 18), at(5, 12));
        break;
    case Icon::Minus:
        p.drawLine(at(5, 12), at(19, 12));
        break;
    case Icon::Plus:
        p.drawLine(at(5, 12), at(19, 12));
        p.drawLine(at(12, 5), at(12, 19));
        break;
    }
}
