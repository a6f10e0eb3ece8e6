/*
 * Draws a turning three-quarter arc. The timer runs between the show and hide events, so a hidden
 * circle costs no repaints.
 */
#include "ui/progress_circle.h"

#include <QPainter>

#include "ui/accessibility.h"

namespace {
const QString kName = QStringLiteral("Загрузка");
} // namespace

ProgressCircle::ProgressCircle(QWidget *parent, int diameter) : QWidget(parent)
{
    setObjectName(QStringLiteral("progressCircle"));
    setFixedSize(diameter, diameter);
    accessibility::setRole(this, QAccessible::ProgressBar);
    setAccessibleName(kName);
    m_timer.setInterval(30);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 12 degrees every 30 ms gives a full turn in 900 ms.
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void ProgressCircle::setColor(const QColor &c)
{
    m_color = c;
    update();
}

void ProgressCircle::setAmount(const QString &text, int percent)
{
    QString name = kName;
    // Joined as one phrase, so the first letter is lowered: "Файлы" gives "Загрузка: файлы".
    if (!text.isEmpty())
        name += QStringLiteral(": ") + text.left(1).toLower() + text.mid(1);
    if (accessibleName() != name)
        setAccessibleName(name);
    // 0 is a known share and is passed on as "0"; a negative percent clears the value.
    accessibility::setValue(this, percent >= 0 ? QString::number(percent) : QString());
}

void ProgressCircle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, 4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    // Angles are in sixteenths of a degree and grow anticlockwise, so the minus sign turns the arc
    // clockwise.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

void ProgressCircle::showEvent(QShowEvent *) { m_timer.start(); }
void ProgressCircle::hideEvent(QHideEvent *) { m_timer.stop(); }
