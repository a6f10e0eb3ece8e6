/*
 * Draws a read-only text in its box and opens a text dialog from a left click or a key. The
 * rebuild callback handed to the core works out box, visibility, focus and colour; painting only
 * reads those results. Mouse presses are tracked by the core, while keys go straight to the shared
 * tap handler.
 */
#include "form_widgets/memo_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "models/app_context.h"
#include "form_widgets/text_dialog.h"
#include "models/theme_model.h"
#include "ui/accessibility.h"

namespace {
constexpr int kDefaultTextSize = 14;
}

MemoWidget::MemoWidget(AppContext *context, const FMemo &element, double formWidth, QWidget *parent)
    : QWidget(parent), m_element(element), m_core(this, context, formWidth)
{
    setObjectName(element.name);
    setFocusPolicy(Qt::TabFocus);
    accessibility::setRole(this, QAccessible::EditableText);
    accessibility::setState(this, accessibility::ReadOnly);
    m_core.start([this] { rebuild(); }, [] { return 0; });
}

void MemoWidget::rebuild()
{
    m_box = m_core.anchoredBox(m_element.anchors, m_element.left, m_element.top, m_element.width, m_element.height);
    setGeometry(m_box.toRect());
    if (!m_core.setShown(m_element.visible)) {
        // A hidden memo must not be a Tab stop; the shown path below restores the policy, since a
        // later rebuild may show it again.
        setFocusPolicy(Qt::NoFocus);
        update();
        return;
    }
    setFocusPolicy(Qt::TabFocus);
    // Named by its text, or by its hint while it has none.
    // Named by its hint; the text it shows is its value.
    setAccessibleName(m_element.hint.isEmpty() ? m_element.text : m_element.hint);
    accessibility::setValue(this, m_element.text);
    AppContext *context = m_core.context();
    m_color = context ? context->theme().textColor() : QColor(Qt::black);
    update();
}

bool MemoWidget::event(QEvent *event)
{
    m_core.widgetEvent(event);
    return QWidget::event(event);
}

void MemoWidget::paintEvent(QPaintEvent *)
{
    if (!m_core.isShown())
        return;
    QPainter p(this);
    QFont f = font();
    f.setPixelSize(kDefaultTextSize);
    p.setFont(f);
    p.setPen(m_color);
    // Text that wraps to more lines than the box holds is cut off at its edge.
    p.setClipRect(rect());
    p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_element.text);
}

void MemoWidget::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    m_core.press(e);
}

void MemoWidget::mouseReleaseEvent(QMouseEvent *e)
{
    // The release comes first in the test so that the core's press ends even when the pointer has
    // left the widget; only a release inside counts as a tap.
    if (m_core.release() && rect().contains(e->position().toPoint()))
        tap();
}

void MemoWidget::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Returning without the base handler keeps the key event accepted, so it does not travel
        // on to the parent.
        tap();
        return;
    }
    QWidget::keyPressEvent(e);
}

void MemoWidget::tap()
{
    if (m_core.isShown())
        textDialog(m_core.context(), this, m_element, m_element.text);
}
