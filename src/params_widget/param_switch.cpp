/*
 * Paints a two-state switch from the checked state that QAbstractButton keeps and toggles itself,
 * so there is no second copy of the state to hold in step. Only the active colour is stored here.
 */
#include "params_widget/param_switch.h"

#include <QPainter>

ParamSwitch::ParamSwitch(const QString &name, QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setAccessibleName(name);
    setToolTip(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ParamSwitch::setActiveColor(const QColor &c)
{
    m_active = c;
    update();
}

QSize ParamSwitch::sizeHint() const { return QSize(44, 28); }

void ParamSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cy = height() / 2.0;
    const QRectF track(4, cy - 7, 36, 14);
    QColor trackColour = isChecked() ? m_active : QColor(0x9E, 0x9E, 0x9E);
    trackColour.setAlpha(isChecked() ? 130 : 160);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColour);
    p.drawRoundedRect(track, 7, 7);
    const double r = 10;
    // The track runs from 4 to 40, so the thumb's centre is at 12 when off and 32 when on,
    // reaching 2 past the track's end either way.
    const QPointF thumb(isChecked() ? track.right() - r + 2 : track.left() + r - 2, cy);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawEllipse(thumb + QPointF(0, 1), r, r);
    p.setBrush(isChecked() ? m_active : QColor(0xFA, 0xFA, 0xFA));
    p.drawEllipse(thumb, r, r);
    if (hasFocus()) {
        p.setPen(QPen(m_active, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(thumb, r + 3, r + 3);
    }
}
