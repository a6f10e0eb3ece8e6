/*
 * Measures and paints a push button from its font, text and palette, without calling the base
 * class's painting. The size hints and paintEvent() share the paddings, so a change to one must be
 * matched in the other.
 */
#include "ui/raised_button.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyleOptionButton>

namespace {
constexpr int kMinHeight = 40;
constexpr int kPadX = 16;
constexpr int kRadius = 4;
} // namespace

RaisedButton::RaisedButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setObjectName(QStringLiteral("raisedButton"));
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves, which the underMouse() shade depends on.
    setAttribute(Qt::WA_Hover);
    QFont f = font();
    f.setPixelSize(16);
    setFont(f);
}

QSize RaisedButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // A label 30 wide needs 30 + 32 = 62 and gets 64; one 100 wide gets 132.
    return {qMax(64, fm.horizontalAdvance(text()) + 2 * kPadX), qMax(kMinHeight, fm.height() + 16)};
}

QSize RaisedButton::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    // The 8 matches the margin of 4 on both sides in paintEvent(), so the label still fits without
    // being cut at this width.
    return {fm.horizontalAdvance(text()) + 8, qMax(kMinHeight, fm.height() + 16)};
}

void RaisedButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The application's (the theme's) colours: the toolkit may keep a grey
    // palette of its own for push buttons, which a button would inherit.
    const QPalette pal = testAttribute(Qt::WA_SetPalette) ? palette() : QGuiApplication::palette();
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    QColor fill = pal.color(group, QPalette::Button);
    // Pressed is tested before hovered, since a button held down by the mouse is normally under it
    // too.
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.38f);
    else if (isDown())
        fill = fill.darker(115);
    else if (underMouse())
        fill = fill.darker(106);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    if (hasFocus()) {
        // The keyboard's place: a ring in the label's colour inside the edge.
        QPen ring(pal.color(group, QPalette::ButtonText), 2);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path, so the ring covers 1 to 3 pixels from the
        // edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), kRadius - 1, kRadius - 1);
    }
    p.setPen(pal.color(group, QPalette::ButtonText));
    p.setFont(font());
    const QRect label = rect().adjusted(4, 0, -4, 0);
    p.drawText(label, Qt::AlignCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(text(), Qt::ElideRight, label.width()));
}
