#include "form_widgets/label_widget.h"

#include <QEvent>
#include <QHash>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <optional>

#include "models/app_context.h"
#include "form_widgets/element_popup_menu.h"
#include "form_widgets/element_rebuilder.h"
#include "form_widgets/element_style.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "ui/accessibility.h"

using namespace element_style;

namespace {
constexpr int kWrapLines = 200;
constexpr int kEllipsisLines = 2;
const QColor kFrameColor(0xFF4CAF50);

// Advances of single characters, per font: their sum bounds a plain text's
// width without shaping it.
class CharAdvances {
public:
    // The width the text cannot exceed (with room for kerning), or nothing
    // when the text holds characters whose shaping may widen it.
    std::optional<double> bound(const QFont &font, const QFontMetricsF &fm, const QString &text)
    {
        QHash<char16_t, double> &advances = forFont(font);
        double sum = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            // Latin, Greek and Cyrillic without combining marks or controls.
            if (u < 0x20 || (u >= 0x7F && u < 0xA0) || (u >= 0x300 && u < 0x370) || u >= 0x530)
                return std::nullopt;
            auto it = advances.constFind(u);
            if (it == advances.constEnd())
                it = advances.insert(u, fm.horizontalAdvance(c));
            sum += *it;
        }
        return sum * 1.1 + 2;
    }

private:
    QHash<char16_t, double> &forFont(const QFont &font)
    {
        for (qsizetype i = 0; i < m_fonts.size(); ++i) {
            if (m_fonts.at(i).first == font) {
                if (i > 0)
                    m_fonts.move(i, 0);
                return m_fonts.first().second;
            }
        }
        if (m_fonts.size() >= 8)
            m_fonts.removeLast();
        m_fonts.prepend({font, {}});
        return m_fonts.first().second;
    }

    QList<std::pair<QFont, QHash<char16_t, double>>> m_fonts;
};

CharAdvances &charAdvances()
{
    static CharAdvances cache;
    return cache;
}
} // namespace

LabelWidget::LabelWidget(AppContext *context, const FLabel &element, double formWidth, const PopupMenu &popupMenu,
                         QWidget *parent)
    : QWidget(parent), m_context(context), m_element(element), m_core(this, context, formWidth, popupMenu)
{
    setObjectName(element.labelName);
    m_core.setMenuEvent(ElementCore::MenuColour::Toolkit, m_element.tag, m_element, m_element.labelName);
    // Every shown label with a text takes a tap, so it takes Tab too.
    accessibility::setRole(this, m_core.hasMenu() ? QAccessible::ButtonMenu : QAccessible::StaticText);
    m_core.setKeyTap([this] { tap(); }, [this] { return !m_element.text.isEmpty(); });
    m_core.start([this] { rebuild(); },
                 // Of the form model a label reads only the frame switch.
                 [this] { return m_context && m_context->form().switches().showLabelFrames ? 1 : 0; });
}

QStringList LabelWidget::shownLines() const
{
    QStringList out;
    for (const Line &l : m_lines)
        out << l.text;
    return out;
}

void LabelWidget::rebuild()
{
    m_box = m_core.anchoredBox(m_element.anchors, m_element.left, m_element.top, m_element.width, m_element.height);
    if (!m_core.setShown(m_element.visible)) {
        m_lines.clear();
        m_measured = true;
        setGeometry(m_box.toRect());
        update();
        return;
    }

    const ThemeModel *theme = m_context ? &m_context->theme() : nullptr;
    m_frame = m_context && m_context->form().switches().showLabelFrames;
    m_wrap = m_element.wordWrap == u"1";
    // Line breaks as the server writes them: "\r\n" or "\n".
    QString text = m_element.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_shownText = m_wrap ? text + u' ' : text;
    m_font = elementFont(font(), m_element.fontStyle, numberOr(m_element.fontSize, 12) + 2);
    m_lineHeight = 1.5 * m_font.pixelSize();
    m_color = theme ? textColorByPainting(*theme, m_element.fontColor, m_element.painting, true)
                    : ownColor(m_element.fontColor).value_or(Qt::black);
    if (m_element.alignment == u"вправо")
        m_alignment = Qt::AlignRight;
    else if (m_element.alignment == u"центр")
        m_alignment = Qt::AlignHCenter;
    else
        m_alignment = Qt::AlignLeft;
    setAccessibleName(m_element.text);
    layoutText();
    update();
}

void LabelWidget::layoutText()
{
    m_lines.clear();
    m_measured = true;
    const QFontMetricsF fm(m_font);
    const double boxWidth = m_box.width();
    const bool ellipsis = m_element.ellipsis == u"1";
    if (m_wrap) {
        layoutWrapped(fm, ellipsis);
        m_tapArea = QRectF(0, 0, m_box.width(), m_box.height());
        setGeometry(m_box.toRect());
        return;
    }

    // Shaping every label's text is most of a page's build: a text that
    // surely fits its box keeps the box and is measured when it is drawn or
    // tapped.
    const QStringList parts = m_shownText.split(u'\n');
    bool fits = true;
    for (const QString &part : parts) {
        const auto bound = charAdvances().bound(m_font, fm, part);
        if (!bound || *bound > boxWidth) {
            fits = false;
            break;
        }
    }
    if (fits) {
        for (const QString &part : parts)
            m_lines << Line{part, 0};
        m_measured = false;
        const QSizeF size(m_box.width(), qMax(m_box.height(), m_lines.size() * m_lineHeight));
        setGeometry(QRectF(m_box.topLeft(), size).toAlignedRect());
        return;
    }
    measureLines();
}

void LabelWidget::measureLines()
{
    m_lines.clear();
    m_measured = true;
    const QFontMetricsF fm(m_font);
    const double boxWidth = m_box.width();
    const bool ellipsis = m_element.ellipsis == u"1";
    // No width limit: the text may run past the box.
    double widest = 0;
    for (const QString &part : m_shownText.split(u'\n')) {
        QString text = part;
        if (ellipsis && fm.horizontalAdvance(text) > boxWidth)
            text = fm.elidedText(text, Qt::ElideRight, boxWidth);
        const double w = fm.horizontalAdvance(text);
        widest = qMax(widest, w);
        m_lines << Line{text, w};
    }
    const double textHeight = m_lines.size() * m_lineHeight;
    QRectF area(0, 0, qMax(widest, boxWidth), textHeight);
    if (widest <= boxWidth) {
        // Lines shorter than the box are aligned in it; the tap area is the text.
        double x = 0;
        if (m_alignment == Qt::AlignRight)
            x = boxWidth - widest;
        else if (m_alignment == Qt::AlignHCenter)
            x = (boxWidth - widest) / 2;
        area = QRectF(x, 0, widest, textHeight);
    }
    m_tapArea = area;
    const QSizeF size(qMax(m_box.width(), area.right()), qMax(m_box.height(), area.bottom()));
    setGeometry(QRectF(m_box.topLeft(), size).toAlignedRect());
}

void LabelWidget::layoutWrapped(const QFontMetricsF &fm, bool ellipsis)
{
    const double boxWidth = m_box.width();
    const int maxLines = ellipsis ? kEllipsisLines : kWrapLines;
    // Only as many lines as the box holds are drawn.
    const int fit = qMax(0, int(m_box.height() / m_lineHeight + 0.001));
    const int limit = qMin(maxLines, qMax(fit, 1));
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Each line break starts a paragraph of its own, wrapped at the box width.
    qsizetype start = 0;
    while (start <= m_shownText.size() && m_lines.size() < limit) {
        qsizetype end = m_shownText.indexOf(u'\n', start);
        if (end < 0)
            end = m_shownText.size();
        const QString paragraph = m_shownText.mid(start, end - start);
        QTextLayout layout(paragraph, m_font);
        layout.setTextOption(opt);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(qMax(1.0, boxWidth));
            const QString text = paragraph.mid(line.textStart(), line.textLength());
            const qsizetype lineEnd = start + line.textStart() + line.textLength();
            if (m_lines.size() + 1 == limit && m_shownText.mid(lineEnd).trimmed().size() > 0) {
                // The last line that is drawn: cut, with an ellipsis when asked.
                const QString rest = m_shownText.mid(start + line.textStart()).simplified();
                const QString shown = ellipsis ? fm.elidedText(rest, Qt::ElideRight, boxWidth) : text;
                m_lines << Line{shown, fm.horizontalAdvance(shown)};
                break;
            }
            m_lines << Line{text, line.naturalTextWidth()};
            if (m_lines.size() >= limit)
                break;
        }
        layout.endLayout();
        start = end + 1;
    }
}

bool LabelWidget::event(QEvent *event)
{
    m_core.widgetEvent(event);
    return QWidget::event(event);
}

void LabelWidget::paintEvent(QPaintEvent *)
{
    if (!m_core.isShown())
        return;
    // A text that turns out wider than its box grows the widget, which
    // draws again at its new size.
    if (!m_measured)
        measureLines();
    QPainter p(this);
    if (m_frame) {
        p.setPen(QPen(kFrameColor, 1));
        p.drawRect(QRectF(0.5, 0.5, m_box.width() - 1, m_box.height() - 1));
    }
    if (m_wrap)
        p.setClipRect(QRectF(0, 0, m_box.width(), m_box.height()));
    p.setFont(m_font);
    p.setPen(m_color);
    const QFontMetricsF fm(m_font);
    const double lead = (m_lineHeight - fm.height()) / 2;
    double y = 0;
    for (const Line &l : m_lines) {
        double x = 0;
        if (m_alignment == Qt::AlignRight)
            x = m_box.width() - l.width;
        else if (m_alignment == Qt::AlignHCenter)
            x = (m_box.width() - l.width) / 2;
        if (!m_wrap && l.width > m_box.width())
            x = 0;
        p.drawText(QPointF(x, y + lead + fm.ascent()), l.text);
        y += m_lineHeight;
    }
}

QRectF LabelWidget::tapArea() const
{
    if (!m_measured)
        const_cast<LabelWidget *>(this)->measureLines();
    return m_tapArea;
}

void LabelWidget::mousePressEvent(QMouseEvent *e)
{
    if (!m_measured)
        measureLines();
    if (e->button() != Qt::LeftButton || !m_tapArea.contains(e->position())) {
        e->ignore();
        return;
    }
    m_core.press(e);
}

void LabelWidget::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_core.isPressed()) {
        e->ignore(); // not its press: the release goes on to what is below
        return;
    }
    if (m_core.release() && tapArea().contains(e->position()))
        tap();
}

void LabelWidget::tap()
{
    if (m_core.hasMenu())
        m_core.showMenu();
    else
        m_core.elementEvent(m_element.labelName, m_element.tag, m_element);
}
