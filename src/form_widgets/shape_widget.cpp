/*
 * Paints one form shape and works out its box and colours from the element, the form's scaling and
 * the theme. ElementCore is given rebuild() as its callback and is passed the widget's events;
 * rebuild() stores the box, pen, fill, line width and radius in members and asks for a repaint.
 * paintEvent() draws from those members, so a change to the look belongs in rebuild().
 */
#include "form_widgets/shape_widget.h"

#include <QPainter>

#include "models/app_context.h"
#include "form_widgets/element_style.h"
#include "models/form_model.h"
#include "models/theme_model.h"

using namespace element_style;

namespace {
constexpr double kRoundRadius = 15;
}

ShapeWidget::ShapeWidget(AppContext *context, const FShape &element, double formWidth, QWidget *parent)
    : QWidget(parent), m_element(element), m_core(this, context, formWidth), m_type(shapeTypeParse(element.shapeType))
{
    setObjectName(element.name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Of the form model a shape reads only the scaling switch.
    m_core.start([this] { rebuild(); },
                 [this] { return m_core.context() && m_core.context()->form().switches().scaleToScreen ? 1 : 0; });
}

void ShapeWidget::rebuild()
{
    AppContext *context = m_core.context();
    const double formWidth = m_core.formWidth();
    const double windowW = windowWidth(this, context);
    // A window 800 wide over a form width of 400 gives 2. The test for 0 keeps the division
    // defined, and without the scaling switch the factor is 1.
    m_scale = context && context->form().switches().scaleToScreen && formWidth != 0 ? windowW / formWidth : 1;
    const QRectF anchored =
        m_core.anchoredBox(m_element.anchors, m_element.left, m_element.top, m_element.width, m_element.height);
    const bool shown = m_core.setShown(m_element.visible);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A hidden shape keeps its corner but shrinks to nothing; colours and line stay as last built.
    if (!shown) {
        m_box = QRectF(anchored.topLeft(), QSizeF(0, 0));
        setGeometry(m_box.toRect());
        update();
        return;
    }
    const double l = anchored.left();
    const double top = anchored.top();
    double w = anchored.width();
    const double h = anchored.height();
    switch (m_type) {
    case ShapeType::rectangle:
        if (w <= 0)
            w = numberOr(m_element.width, 0);
        m_box = QRectF(l, top, w, h);
        break;
    case ShapeType::roundRectangle:
    case ShapeType::ellipse:
        m_box = QRectF(l, top, w, h);
        break;
    case ShapeType::square:
    case ShapeType::roundSquare:
    case ShapeType::circle:
        // The side is the shorter of the two and the figure is centred along the longer: a circle
        // in 100 by 40 at left 0 gets its left edge at 50 - 20 = 30.
        if (w < h) {
            const double half = m_type == ShapeType::square ? m_scale * w / 2 : w / 2;
            m_box = QRectF(l, top + h / 2 - half, w, w);
        } else {
            m_box = QRectF(l + w / 2 - h / 2, top, h, h);
        }
        break;
    }
    m_radius = m_type == ShapeType::roundRectangle || m_type == ShapeType::roundSquare ? kRoundRadius : 0;
    m_lineWidth = qMax(0.0, numberOr(m_element.widthLine, 0));

    const bool standard = !context || isStandard(context->theme());
    // An empty pen colour borrows the brush colour. A red pen is kept in every theme; other own
    // colours count only in the standard one.
    const QString &penText = m_element.penColor.isEmpty() ? m_element.brushColor : m_element.penColor;
    const bool red = m_element.penColor == u"Красный" || m_element.penColor == u"красный";
    const QColor themed = !context                          ? QColor(Qt::black)
                          : m_element.painting == u"темным" ? context->theme().outlineColor()
                                                            : context->theme().shadeColor();
    if (red)
        m_pen = QColor(0xFFFF0000);
    else if (standard)
        m_pen = ownColor(penText).value_or(themed);
    else
        m_pen = themed;
    // An invalid colour is the mark for no fill, which paintEvent() turns into NoBrush.
    if (standard)
        m_fill = brushStyleParse(m_element.brushStyle) ? ownColor(m_element.brushColor).value_or(themed) : QColor();
    else
        m_fill = themed;
    // Rounding outwards keeps fractional edges inside the widget: left 10.4 and width 20.2 give a
    // widget from 10 to 31.
    setGeometry(m_box.toAlignedRect());
    setAccessibleName(QString());
    update();
}

bool ShapeWidget::event(QEvent *event)
{
    m_core.widgetEvent(event);
    return QWidget::event(event);
}

void ShapeWidget::paintEvent(QPaintEvent *)
{
    if (!m_core.isShown())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border lies inside the box; 0 is a hairline.
    const double inset = qMax(0.5, m_lineWidth / 2);
    // Puts back the fraction lost by that rounding, 0.4 in the same example, then pulls the sides
    // in by half the pen so that the stroke is not cut off.
    const QRectF r = QRectF(QPointF(m_box.left() - geometry().left(), m_box.top() - geometry().top()), m_box.size())
                         .adjusted(inset, inset, -inset, -inset);
    QPen pen(m_pen, m_lineWidth);
    pen.setCosmetic(m_lineWidth == 0);
    p.setPen(pen);
    p.setBrush(m_fill.isValid() ? QBrush(m_fill) : Qt::NoBrush);
    if (m_type == ShapeType::ellipse || m_type == ShapeType::circle)
        p.drawEllipse(r);
    else if (m_radius > 0)
        p.drawRoundedRect(r, m_radius, m_radius);
    else
        p.drawRect(r);
}
