/*
 * Draws and drives a check box or radio button whose state lives in the form model, not in the
 * widget. rebuild turns the element's texts into geometry, font and colours; paintEvent draws from
 * those and reads the state afresh. Mouse clicks, Space and the core's key tap all end in flip,
 * which writes the model, repaints and then sends the element event. Without an app context the
 * control shows as on and cannot be flipped.
 */
#include "form_widgets/toggle_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "models/app_context.h"
#include "form_widgets/element_style.h"
#include "models/form_model.h"
#include "models/theme_model.h"
#include "ui/accessibility.h"

using namespace element_style;

namespace {
constexpr double kCheckSide = 18;
constexpr double kRadioSide = 20;
constexpr double kRadioInset = 4;
constexpr double kRadioGap = 12;
const QColor kRadioActive(0xFF9E9E9E);
} // namespace

ToggleWidget::ToggleWidget(AppContext *context, Kind kind, QString key, Texts texts, ElementRef element,
                           double formWidth, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_key(std::move(key)), m_texts(std::move(texts)), m_element(std::move(element)),
      m_core(this, context, formWidth)
{
    // Tab alone gives focus; a click flips the control without taking it.
    setFocusPolicy(Qt::TabFocus);
    accessibility::setRole(this, kind == Kind::CheckBox ? QAccessible::CheckBox : QAccessible::RadioButton);
    m_core.setKeyTap([this] { flip(); });
    // Of the form model a toggle reads only its own value.
    m_core.start([this] { rebuild(); }, [this] { return isOn() ? 1 : 0; });
}

// Points into the live map of the form model, not at a copy, so a later write shows through it.
// Null once there is no context; callers check for that.
const QMap<QString, QString> *ToggleWidget::values() const
{
    AppContext *context = m_core.context();
    if (!context)
        return nullptr;
    return m_kind == Kind::CheckBox ? &context->form().fields().checkBoxValues : &context->form().fields().radioValues;
}

// A key missing from the map yields a null string, which differs from "0", so it counts as on.
bool ToggleWidget::isOn() const
{
    const QMap<QString, QString> *map = values();
    return !map || map->value(m_key) != u"0";
}

void ToggleWidget::rebuild()
{
    const QRectF anchored =
        m_core.anchoredBox(m_texts.anchors, m_texts.left, m_texts.top, m_texts.width, m_texts.height);
    const double w = anchored.width();
    const double h = anchored.height();
    // The check box is three times the element's width and starts one width to its left. With left
    // 100 and width 20 the box runs from 80 to 140: the control is centred in 80 to 110 and the
    // text starts at 110. A radio button keeps its left edge and runs from 100 to 130.
    if (m_kind == Kind::CheckBox)
        m_box = QRectF(anchored.left() - w, anchored.top(), 3 * w, h);
    else
        m_box = QRectF(anchored.left(), anchored.top(), 1.5 * w, h);
    if (!m_core.setShown(m_texts.visible)) {
        // A hidden check box has no size; a hidden radio button keeps one width.
        const QRectF hidden = m_kind == Kind::CheckBox ? QRectF(m_box.topLeft(), QSizeF(0, 0))
                                                       : QRectF(anchored.topLeft(), QSizeF(w, h));
        setGeometry(hidden.toRect());
        // Takes the hidden control out of the tab order; the shown path below puts it back. Font,
        // colours and inner rectangles keep their earlier values, which does no harm as paintEvent
        // and flip both stop when not shown.
        setFocusPolicy(Qt::NoFocus);
        update();
        return;
    }
    setFocusPolicy(Qt::TabFocus);
    setGeometry(m_box.toRect());
    setAccessibleName(m_texts.text);
    accessibility::setState(this, accessibility::Checkable | (isOn() ? accessibility::Checked : 0u));

    AppContext *context = m_core.context();
    m_font = elementFont(font(), m_texts.fontStyle, numberOr(m_texts.fontSize, 12));
    // colorParse ("" is black) on the standard page; in the other themes "" or a
    // word the parser rejects takes the theme's text colour.
    const ThemeModel *theme = context ? &context->theme() : nullptr;
    if (!theme || isStandard(*theme))
        m_color = ownColor(m_texts.fontColor).value_or(QColor(Qt::black));
    else if (m_texts.fontColor.isEmpty())
        m_color = theme->textColor();
    else
        m_color = ownColor(m_texts.fontColor).value_or(theme->textColor());
    // The rectangles below are in widget coordinates and keep the unrounded size, while the
    // widget's own geometry is rounded to whole pixels.
    const QRectF local(0, 0, m_box.width(), m_box.height());
    if (m_kind == Kind::CheckBox) {
        // Two halves of equal share: the box, then the text.
        const double half = local.width() / 2;
        const double side = qMax(0.0, std::min({kCheckSide, half, local.height()}));
        m_control = QRectF((half - side) / 2, (local.height() - side) / 2, side, side);
        // Only the control's half takes clicks; the caption half does not. A radio button takes
        // them over its whole area.
        m_tapArea = QRectF(0, 0, half, local.height());
        m_textRect = QRectF(half, 0, half, local.height());
        m_controlColor = context ? context->theme().primarySwatch().base : QColor(Qt::blue);
    } else {
        // For a height of 30 the side is 20, the ring spans 4 to 24 and the text starts at 36. A
        // box narrower than that leaves a text width of 0, not a negative one.
        const double side = qMax(0.0, qMin(kRadioSide, local.height()));
        m_control = QRectF(kRadioInset, (local.height() - side) / 2, side, side);
        m_tapArea = local;
        const double textLeft = m_control.right() + kRadioGap;
        m_textRect = QRectF(textLeft, 0, qMax(0.0, local.width() - textLeft), local.height());
        m_controlColor = kRadioActive;
    }
    update();
}

// The core sees each event first but cannot swallow it: normal handling follows regardless.
bool ToggleWidget::event(QEvent *event)
{
    m_core.widgetEvent(event);
    return QWidget::event(event);
}

void ToggleWidget::paintEvent(QPaintEvent *)
{
    if (!m_core.isShown())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isOn();
    AppContext *context = m_core.context();
    QColor idle = context ? context->theme().textColor() : QColor(Qt::black);
    idle.setAlphaF(0.54f);
    if (m_kind == Kind::CheckBox) {
        // The 2-pixel pen straddles the outline, so the inset of 1 keeps the stroke inside
        // m_control: a side of 18 gives a 16-pixel rectangle. The tick's points are fractions of
        // it and scale along.
        const QRectF r = m_control.adjusted(1, 1, -1, -1);
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_controlColor);
            p.drawRoundedRect(r, 2, 2);
            QPainterPath tick;
            tick.moveTo(r.left() + r.width() * 0.2, r.top() + r.height() * 0.52);
            tick.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.74);
            tick.lineTo(r.left() + r.width() * 0.8, r.top() + r.height() * 0.3);
            p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        } else {
            p.setPen(QPen(idle, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, 2, 2);
        }
    } else {
        const QRectF r = m_control.adjusted(1, 1, -1, -1);
        p.setPen(QPen(on ? m_controlColor : idle, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r);
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_controlColor);
            // These are radii: a quarter of the width makes the dot half as wide as the ring.
            p.drawEllipse(r.center(), r.width() / 4, r.height() / 4);
        }
    }
    if (hasFocus()) {
        QColor focus = m_controlColor;
        focus.setAlphaF(0.3f);
        p.setPen(Qt::NoPen);
        p.setBrush(focus);
        // Radii again, so the focus halo is twice as wide as the control. It is painted over the
        // control and has to stay translucent.
        p.drawEllipse(m_control.center(), m_control.width(), m_control.height());
    }
    p.setFont(m_font);
    p.setPen(m_color);
    const QFontMetricsF fm(m_font);
    p.drawText(m_textRect, Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(m_texts.text, Qt::ElideRight, m_textRect.width()));
}

void ToggleWidget::mousePressEvent(QMouseEvent *e)
{
    // An ignored press goes on to the parent widget, and the core never records it as pressed.
    if (e->button() != Qt::LeftButton || !m_tapArea.contains(e->position())) {
        e->ignore();
        return;
    }
    m_core.press(e);
}

void ToggleWidget::mouseReleaseEvent(QMouseEvent *e)
{
    // A long press is a click too: toggles do nothing else on one.
    const bool pressed = m_core.isPressed();
    if (!pressed) {
        // Not its press (the caption half): the release goes on to what is below.
        e->ignore();
        return;
    }
    m_core.release();
    // Letting go outside the tap area cancels the click.
    if (pressed && m_tapArea.contains(e->position()))
        flip();
}

void ToggleWidget::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Space) {
        flip();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Only "0" turns into "1"; any other value, or a missing key, turns into "0", in line with isOn.
// The null check on the map also covers the context used below.
void ToggleWidget::flip()
{
    const QMap<QString, QString> *map = values();
    if (!map || !m_core.isShown())
        return;
    const QString now = map->value(m_key) == u"0" ? QStringLiteral("1") : QStringLiteral("0");
    FormFields &fields = m_core.context()->form().fields();
    if (m_kind == Kind::CheckBox)
        fields.setCheckBoxValue(m_key, now);
    else
        fields.setRadioValue(m_key, now);
    // The model is written before this point because the repaint reads the state from it; the
    // event goes last, carrying the same new value.
    accessibility::setState(this, accessibility::Checkable | (now != u"0" ? accessibility::Checked : 0u));
    update();
    m_core.elementEvent(m_key, QStringLiteral("0"), m_element, now);
}
