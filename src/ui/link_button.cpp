/*
 * Shows HTML as a button, laying it out in a temporary QTextDocument for each size query and each
 * paint. Both go through prepare(), so at equal widths the measured and painted lines break alike.
 */
#include "ui/link_button.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

LinkButton::LinkButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void LinkButton::setHtml(const QString &html, const QString &plainText)
{
    m_html = html;
    setText(plainText);
    setAccessibleName(plainText);
    updateGeometry();
    update();
}

static void prepare(QTextDocument &doc, const QString &html, const QFont &font, int width, Qt::Alignment a)
{
    doc.setDefaultFont(font);
    QTextOption o;
    o.setAlignment(a);
    o.setWrapMode(QTextOption::WordWrap);
    doc.setDefaultTextOption(o);
    doc.setDocumentMargin(2);
    doc.setHtml(html);
    // A width of zero or less sets no text width, so lines don't wrap to one.
    if (width > 0)
        doc.setTextWidth(width);
}

QSize LinkButton::sizeHint() const
{
    QTextDocument doc;
    prepare(doc, m_html, font(), 360, m_alignment);
    // The 2 extra pixels cover the fraction int() drops: 120.6 becomes 122.
    return QSize(int(doc.idealWidth()) + 2, int(doc.size().height()) + 2);
}

int LinkButton::heightForWidth(int w) const
{
    QTextDocument doc;
    prepare(doc, m_html, font(), w, m_alignment);
    return int(doc.size().height()) + 2;
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QTextDocument doc;
    prepare(doc, m_html, font(), width(), m_alignment);
    // Centres the text: height 40 with text 24 starts at 8. Taller text starts at 0, losing only
    // its end.
    const qreal top = std::max<qreal>(0, (height() - doc.size().height()) / 2);
    p.translate(0, top);
    doc.drawContents(&p);
    if (hasFocus()) {
        p.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
        // The painter is still shifted by top, so the frame moves back up.
        p.drawRect(rect().adjusted(0, -int(top), -1, -int(top) - 1));
    }
}
