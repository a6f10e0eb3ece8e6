/*
 * Swaps the label for a spinner: setBusy() starts or stops the timer, whose ticks move the angle,
 * and paintEvent() draws the spinner over the emptied button.
 */
#include "ui/progress_button.h"

#include <QPainter>
#include <QTimer>

#include "ui/widget_kit.h"

ProgressButton::ProgressButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent), m_text(text), m_timer(new QTimer(this))
{
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 20 degrees every 40 ms makes a full turn in 18 ticks, or 720 ms.
        m_angle = (m_angle + 20) % 360;
        update();
    });
}

void ProgressButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    setText(busy ? QString() : m_text);
    // Screen readers keep the label while the visible text is empty.
    setAccessibleName(m_text);
    if (busy)
        m_timer->start();
    else
        m_timer->stop();
    update();
}

void ProgressButton::paintEvent(QPaintEvent *e)
{
    QPushButton::paintEvent(e);
    if (!m_busy)
        return;
    QPainter p(this);
    const int d = 22;
    drawSpinner(p, QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d), m_angle, m_spinner);
}
