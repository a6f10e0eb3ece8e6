/*
 * Paints a checkable button as a sliding switch with its text on the right. QAbstractButton
 * handles clicks and keeps the checked state; painting reads that state to choose the track's
 * colour and the knob's side.
 */
#include "ui/toggle_switch.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setPixelSize(15);
    setFont(f);
}

void ToggleSwitch::setColors(const QColor &text, const QColor &active, const QColor &inactive)
{
    m_text = text;
    m_active = active;
    m_inactive = inactive;
    update();
}

QSize ToggleSwitch::sizeHint() const
{
    const QFontMetrics fm(font());
    // Track, gap, text and a small spare width; the height never drops below 24.
    return QSize(36 + 12 + fm.horizontalAdvance(text()) + 4, qMax(24, fm.height() + 6));
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(1, (height() - 18) / 2.0, 36, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? m_active : m_inactive);
    p.drawRoundedRect(track, 9, 9);
    const double knob = 14;
    // The track spans x = 1 to 37, so the knob starts at 21 when on and at 3 when off.
    const double x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    p.setPen(m_text);
    p.drawText(QRectF(track.right() + 12, 0, width() - track.right() - 12, height()), Qt::AlignVCenter | Qt::AlignLeft,
               text());
}
