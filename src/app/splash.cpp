/*
 * Paints a full-size cover with an emblem and a caption over its parent widget. The constructor
 * takes the parent's size and watches its events, so that later resizes are followed without a
 * layout.
 */
#include "app/splash.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

Splash::Splash(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("splash"));
    setAccessibleName(QStringLiteral("Личный кабинет"));
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    raise();
}

// The event is only observed: the base class result is returned, so the parent still handles its
// own resize.
bool Splash::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void Splash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgba(0xFFFFFFFF));

    // Emblem: a rounded beige square with the initials.
    const int side = 120;
    // The emblem's lower edge lies on the vertical middle: in a 400x600 window it spans x 140 to
    // 260 and y 180 to 300, and the caption starts at y 324.
    const QRectF emblem((width() - side) / 2.0, height() / 2.0 - side, side, side);
    QPainterPath path;
    path.addRoundedRect(emblem, 28, 28);
    p.fillPath(path, QColor::fromRgba(0xFFDCD8CB));
    QFont f = font();
    f.setPixelSize(52);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(QColor::fromRgba(0xFF41516B));
    p.drawText(emblem, Qt::AlignCenter, QStringLiteral("ЛК"));

    f.setPixelSize(24);
    f.setWeight(QFont::Normal);
    p.setFont(f);
    p.drawText(QRectF(0, emblem.bottom() + 24, width(), 40), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Личный кабинет"));
}
