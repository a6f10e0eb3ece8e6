/*
 * Lays out and paints a push button whose text wraps, which the style's own button drawing does
 * not do. Measuring and painting share textFont() and textFlags(), so the height reported to the
 * layout matches the lines drawn. applyPalette() sets the font size and colours both for that
 * drawing and for the style sheet's frame.
 */
#include "ui/card_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
constexpr int kCardPadding = 11; // the style's padding and its border
constexpr int kCardMinHeight = 48;
} // namespace

CardButton::CardButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    setMinimumHeight(kCardMinHeight);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QFont CardButton::textFont() const
{
    QFont f = font();
    f.setPixelSize(m_pixelSize);
    return f;
}

// Measures with word wrap first: a result wider than the inner width means that some word does not
// fit, and only then may lines break inside words. A card 200 wide leaves 200 - 2 * 11 = 178 for
// the text.
int CardButton::textFlags(int width) const
{
    // Words wrap; a single word longer than the card breaks where it must.
    const QFontMetrics fm(textFont());
    const int inner = qMax(1, width - 2 * kCardPadding);
    const QRect wrapped = fm.boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap, text());
    return Qt::AlignCenter | (wrapped.width() > inner ? Qt::TextWrapAnywhere : Qt::TextWordWrap);
}

int CardButton::heightForWidth(int width) const
{
    const QFontMetrics fm(textFont());
    const int inner = qMax(1, width - 2 * kCardPadding);
    const QRect r = fm.boundingRect(QRect(0, 0, inner, 100000), textFlags(width), text());
    return qMax(kCardMinHeight, r.height() + 2 * kCardPadding);
}

QSize CardButton::sizeHint() const
{
    // Before the layout has given the card a usable width, the height is estimated for 200. The
    // hinted width stays small so that long text never widens the layout.
    const int w = width() > 2 * kCardPadding ? width() : 200;
    return QSize(2 * kCardPadding + 20, heightForWidth(w));
}

QSize CardButton::minimumSizeHint() const { return QSize(2 * kCardPadding + 20, kCardMinHeight); }

void CardButton::paintEvent(QPaintEvent *)
{
    // The frame as the style draws it, the text wrapped by hand.
    QStyleOptionButton option;
    initStyleOption(&option);
    // With its text cleared the style draws only the frame; otherwise the label would appear
    // twice.
    option.text.clear();
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_PushButton, option);
    painter.setFont(textFont());
    painter.setPen(m_textColor.isValid() ? m_textColor : palette().color(QPalette::ButtonText));
    painter.drawText(rect().adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding), textFlags(width()),
                     text());
}

void CardButton::applyPalette(const ThemeColors &p, int pointSize, int radius)
{
    m_textColor = p.text;
    m_pixelSize = pointSize;
    updateGeometry();
    // The 10 px padding and 1 px border add up to kCardPadding, so they must change together.
    setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:%4px;"
                                 "padding:10px;font-size:%5px;text-align:center;}"
                                 "QPushButton:pressed{background:%6;}")
                      .arg(cssColor(p.fill), cssColor(p.text), cssColor(p.border))
                      .arg(radius)
                      .arg(pointSize)
                      .arg(cssColor(p.primary.lighter(130))));
}
