#include "ui/progress_circle.h"

#include <QPainter>

ProgressCircle::ProgressCircle(QWidget *parent, int diameter) : QWidget(parent)
{
    setObjectName(QStringLiteral("progressCircle"));
    setFixedSize(diameter, diameter);
    setAccessibleName(QStringLiteral("Загрузка"));
    m_timer.setInterval(30);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void ProgressCircle::setColor(const QColor &c)
{
    m_color = c;
    update();
}

void ProgressCircle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, 4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

void ProgressCircle::showEvent(QShowEvent *) { m_timer.start(); }
void ProgressCircle::hideEvent(QHideEvent *) { m_timer.stop(); }
