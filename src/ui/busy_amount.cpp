/*
 * Shows a transfer amount in a small label below a progress circle and hands the same text, with a
 * percentage, to the circle. follow() derives everything from the current state of both arguments
 * and keeps neither, so a later change shows only after another call.
 */
#include "ui/busy_amount.h"

#include "models/load_model.h"
#include "ui/progress_circle.h"

BusyAmount::BusyAmount(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("busyAmount"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAlignment(Qt::AlignCenter);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    setContentsMargins(8, 2, 8, 2);
    hide();
}

void BusyAmount::follow(const LoadModel &load, ProgressCircle *circle)
{
    const bool shown = circle && !circle->isHidden() && load.amount().has_value();
    const QString text = shown ? load.amountText() : QString();
    if (circle) {
        int percent = -1;
        // Without a positive total the percentage stays -1, and nothing is divided by zero. 50
        // done of 200 gives 25; a count beyond the total is held at 100.
        if (shown && load.amount()->total > 0)
            percent = int(qBound(qint64(0), load.amount()->done * 100 / load.amount()->total, qint64(100)));
        circle->setAmount(text, percent);
    }
    if (text != this->text()) {
        setText(text);
        setAccessibleName(text);
        // Resized before placeUnder(), which centres the label by its width.
        adjustSize();
    }
    setVisible(shown);
    if (shown) {
        placeUnder(circle);
        raise();
    }
}

void BusyAmount::placeUnder(const ProgressCircle *circle)
{
    if (!circle)
        return;
    const QRect c = circle->geometry();
    move(c.center().x() - width() / 2, c.bottom() + 6);
}

void BusyAmount::setColors(const QColor &text, const QColor &fill)
{
    const QString sheet = QStringLiteral("QLabel#busyAmount { color: %1; background: %2; border-radius: 9px; }")
                              .arg(text.name(QColor::HexArgb), fill.name(QColor::HexArgb));
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}
