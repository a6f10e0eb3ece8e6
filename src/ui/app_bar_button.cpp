/*
 * Draws a line icon centred in a button, optionally over a filled circle with a shadow. The
 * setters store a colour and request a repaint; paintEvent combines the stored colours with the
 * pressed state. A valid disc colour selects both the larger size hint and the disc background.
 */
#include "ui/app_bar_button.h"

#include <QPainter>
#include <QPainterPath>

AppBarButton::AppBarButton(Icon icon, const QString &name, QWidget *parent) : QAbstractButton(parent), m_icon(icon)
{
    setText(name);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void AppBarButton::setIconColor(const QColor &c)
{
    m_color = c;
    update();
}

void AppBarButton::setDisc(const QColor &c)
{
    m_disc = c;
    update();
}

QSize AppBarButton::sizeHint() const { return m_disc.isValid() ? QSize(56, 56) : QSize(48, 48); }

void AppBarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    if (m_disc.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 50));
        // The shadow is as large as the disc but 2 px lower: in a 56 px button it spans 4 to 56
        // down, the disc 2 to 54. Drawn first, it shows only below the disc.
        p.drawEllipse(r.adjusted(2, 4, -2, 0));
        p.setBrush(isDown() ? m_disc.darker(110) : m_disc);
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
    } else if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 30));
        p.drawEllipse(r.adjusted(4, 4, -4, -4));
    }
    const QPointF c = r.center();
    QPen pen(m_color, 2.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (m_icon) {
    case Icon::Back:
        p.drawLine(QPointF(c.x() - 8, c.y()), QPointF(c.x() + 8, c.y()));
        p.drawLine(QPointF(c.x() - 8, c.y()), QPointF(c.x() - 2, c.y() - 6));
        p.drawLine(QPointF(c.x() - 8, c.y()), QPointF(c.x() - 2, c.y() + 6));
        break;
    case Icon::Refresh: {
        const QRectF arc(c.x() - 8, c.y() - 8, 16, 16);
        // Angles are in sixteenths of a degree, counterclockwise from three o'clock, so 0 to 60
        // degrees stays open. The arc starts 8 * cos 60 = 4 right and 8 * sin 60 = 6.9 up, which
        // is the tip below.
        p.drawArc(arc, 60 * 16, 300 * 16);
        // Arrow head at the arc's open end.
        const QPointF tip(c.x() + 4, c.y() - 6.9);
        p.drawLine(tip, QPointF(tip.x() + 5, tip.y() - 1));
        p.drawLine(tip, QPointF(tip.x() + 1, tip.y() + 5));
        break;
    }
    case Icon::Plus:
        p.drawLine(QPointF(c.x() - 8, c.y()), QPointF(c.x() + 8, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - 8), QPointF(c.x(), c.y() + 8));
        break;
    }
}
