/*
 * Animates a busy ring: while the widget is shown, a timer advances the angle and asks for a
 * repaint.
 */
#include "ui/spinner.h"

#include <QPainter>
#include <QTimer>

#include "ui/widget_kit.h"

Spinner::Spinner(QWidget *parent) : QWidget(parent), m_color(0x6B93F5), m_timer(new QTimer(this))
{
    setAccessibleName(QStringLiteral("Загрузка"));
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Wraps after 18 ticks, so one turn takes about 18 × 40 = 720 ms.
        m_angle = (m_angle + 20) % 360;
        update();
    });
    setFixedSize(48, 48);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawSpinner(p, QRectF(4, 4, width() - 8, height() - 8), m_angle, m_color);
}

void Spinner::showEvent(QShowEvent *) { m_timer->start(); }
void Spinner::hideEvent(QHideEvent *) { m_timer->stop(); }
