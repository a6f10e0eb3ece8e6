/*
 * Draws the certificate page's button, card and spinner by hand and runs the page's fade. Button
 * and card share one rounded shape and keep small press, hover or focus flags that their event
 * handlers set and their paint handlers read, so a visual change is a flag plus an update. A
 * card's tap function may destroy the card, so it is called last and from a copy. A fade puts an
 * opacity effect on the page and drives it with an animation that the effect owns.
 */
#include "quorvit/ui/page_kit.h"

#include <QEasingCurve>

#include <algorithm>
#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QTimer>

#include "ui/keyboard_focus.h"

namespace page_theme {

// Without the family installed, the default-constructed font keeps the application's own family,
// and only size and weight are set.
QFont font(int pixelSize, int weight)
{
    QFont f;
    if (QFontDatabase::families().contains(QStringLiteral("SegoeUI")))
        f.setFamily(QStringLiteral("SegoeUI"));
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QString selectionRules() { return QStringLiteral("selection-background-color: #9E9E9E; selection-color: black;"); }

} // namespace page_theme

namespace {

QPainterPath smoothShape(const QRectF &r, double radius = 10)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

} // namespace

SmoothButton::SmoothButton(const QString &text, const QColor &fill, QWidget *parent)
    : QAbstractButton(parent), m_fill(fill), m_textColor(page_theme::secondary)
{
    setText(text);
    setAccessibleName(text);
    setFont(page_theme::font(14, 700));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

// The layout reparents the child to the button. Its accessible name is copied once here, so it
// must be set on the child beforehand. Padding is zero because the child fills the whole button.
SmoothButton::SmoothButton(QWidget *child, const QColor &fill, QWidget *parent)
    : QAbstractButton(parent), m_fill(fill), m_textColor(page_theme::secondary), m_padding(0, 0, 0, 0), m_child(child)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // Presses over the child must land on the button, or its down state and click would depend on
    // how the child handles the mouse.
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(child->accessibleName());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void SmoothButton::setTextColor(const QColor &c)
{
    m_textColor = c;
    update();
}

void SmoothButton::setTextPixelSize(int px, int weight)
{
    setFont(page_theme::font(px, weight));
    updateGeometry();
}

void SmoothButton::setPadding(const QMargins &m)
{
    m_padding = m;
    updateGeometry();
}

QSize SmoothButton::sizeHint() const
{
    // The child's layout item: a child of a fixed size has no size hint of its own.
    if (m_child)
        return layout()->totalSizeHint();
    const QFontMetrics fm(font());
    // With the default padding of 30, 10, 30, 10 the text size grows by 60 in width and 20 in
    // height. The minimum size hint returns the same value, so a layout does not squeeze the text.
    return QSize(fm.horizontalAdvance(text()), fm.height()).grownBy(m_padding);
}

void SmoothButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = smoothShape(QRectF(rect()));
    if (m_fill.alpha() > 0)
        p.fillPath(shape, m_fill);
    // The ink reaction, clipped to the shape.
    if (isDown() || m_hover)
        p.fillPath(shape, QColor(0, 0, 0, isDown() ? 30 : 12));
    // The half-pixel inset centres the 1-pixel line inside the outermost pixels; on the bare
    // rectangle half of it would be cut off.
    if (hasFocus() && m_keyboardFocus)
        p.strokePath(smoothShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)), QPen(QColor(0, 0, 0, 60), 1));
    // The child paints itself on top, so the button's text is not drawn.
    if (m_child)
        return;
    p.setPen(m_textColor);
    p.setFont(font());
    p.drawText(rect().marginsRemoved(m_padding), int(m_alignment), text());
}

void SmoothButton::keyPressEvent(QKeyEvent *e)
{
    // Return and Enter press the button itself (QAbstractButton takes Space
    // only and passes them on to the card or page around it).
    const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // The keypad's Enter carries KeypadModifier, which is masked out above so that it counts as
    // plain.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && plain) {
        // Holding the key clicks once. The repeats are still accepted, so they do not reach the
        // card or page around the button.
        if (!e->isAutoRepeat())
            click();
        e->accept();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void SmoothButton::enterEvent(QEnterEvent *e)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void SmoothButton::focusInEvent(QFocusEvent *e)
{
    // Records how focus arrived. Nothing resets it on focus loss, because painting also asks
    // hasFocus() and the next focus-in overwrites it.
    m_keyboardFocus = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                      e->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(e);
}

void SmoothButton::leaveEvent(QEvent *e)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

SmoothCard::SmoothCard(QWidget *parent) : QWidget(parent)
{
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(3);
    shadow->setOffset(0, 0.5);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// An empty function turns the card back into a passive surface: arrow cursor and no keyboard
// focus.
void SmoothCard::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
}

void SmoothCard::setInsets(const QMargins &m) { layout()->setContentsMargins(m); }

// Adds below whatever the card already holds; an earlier child is not replaced.
void SmoothCard::setChild(QWidget *child) { layout()->addWidget(child); }

void SmoothCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = smoothShape(QRectF(rect()));
    p.fillPath(shape, page_theme::background);
    if (m_pressed)
        p.fillPath(shape, QColor(0xE6, 0xE6, 0xE6, 120));
}

void SmoothCard::mousePressEvent(QMouseEvent *e)
{
    if (m_onTap && e->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    // Accepted even on a card without a tap function, so the press does not travel on to the
    // parent widget.
    e->accept();
}

void SmoothCard::mouseReleaseEvent(QMouseEvent *e)
{
    // A tap needs a left press on this card and a release inside it; dragging out before letting
    // go cancels it.
    const bool tapped = m_pressed && rect().contains(e->position().toPoint());
    // Cleared before the tap runs, since the card may no longer exist afterwards.
    m_pressed = false;
    update();
    if (tapped && m_onTap) {
        auto onTap = m_onTap; // the tap may rebuild the list this card is in
        onTap();
    }
}

void SmoothCard::keyPressEvent(QKeyEvent *e)
{
    // A key that one of its buttons let go is not a tap on the card.
    if (m_onTap && !keyboard_focus::fromChild(this) &&
        (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        // Copied for the same reason as in the mouse handler; nothing of the card is touched after
        // the call.
        auto onTap = m_onTap;
        onTap();
        return;
    }
    QWidget::keyPressEvent(e);
}

LoadingWidget::LoadingWidget(QWidget *parent, int size, double stroke, const QColor &color)
    : QWidget(parent), m_timer(new QTimer(this)), m_size(size), m_stroke(stroke), m_color(color)
{
    setObjectName(QStringLiteral("loadingWidget"));
    setAccessibleName(QStringLiteral("Загрузка"));
    // Leaves two spare pixels on each side of the circle.
    setMinimumSize(size + 4, size + 4);
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 8 degrees every 16 ms make a full turn in 45 steps, about 720 ms.
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void LoadingWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box((width() - m_size) / 2.0, (height() - m_size) / 2.0, m_size, m_size);
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    // A pen is centred on its path, so the arc moves in by half the stroke: size 15 with stroke
    // 1.5 gives a 13.5 square whose outer edge still measures 15.
    const QRectF arc = box.adjusted(m_stroke / 2, m_stroke / 2, -m_stroke / 2, -m_stroke / 2);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise. The negated start angle
    // therefore turns the spinner clockwise, and the 270-degree span leaves a quarter open.
    p.drawArc(arc, -m_angle * 16, 270 * 16);
}

void LoadingWidget::showEvent(QShowEvent *) { m_timer->start(); }

// A hidden spinner costs no timer ticks; showing it resumes from the last angle.
void LoadingWidget::hideEvent(QHideEvent *) { m_timer->stop(); }

namespace fade_page_route {

namespace {
QEasingCurve easeIn()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    return curve;
}

// Runs linearly over the time; the opacity follows the curve forwards (in) or backwards (out).
void animate(QWidget *page, bool in, std::function<void()> done)
{
    // Installing this effect deletes the page's previous one together with the animation it owns.
    // Starting a new fade thus drops a running one, whose done is then not called.
    auto *effect = new QGraphicsOpacityEffect(page);
    const QEasingCurve curve = easeIn();
    effect->setOpacity(in ? 0.0 : 1.0);
    page->setGraphicsEffect(effect);
    auto *animation = new QVariantAnimation(effect);
    animation->setDuration(kDurationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Fading out reads the curve from its end: a quarter of the way through, the opacity is the
    // curve's value at 0.75.
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect, [effect, curve, in](const QVariant &v) {
        const double s = v.toDouble();
        effect->setOpacity(curve.valueForProgress(in ? s : 1.0 - s));
    });
    QPointer<QWidget> guard(page);
    // The page is the connection's context, so done is not called once the page is destroyed.
    // After a fade-out the effect stays at opacity 0, keeping the page invisible while done runs.
    QObject::connect(animation, &QAbstractAnimation::finished, page, [guard, in, done = std::move(done)] {
        if (guard && in)
            guard->setGraphicsEffect(nullptr); // drawn plainly once opaque
        if (done)
            done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
} // namespace

// Shares outside the range are clamped, so 1.5 gives the same opacity as 1.
double opacityAt(double t) { return easeIn().valueForProgress(std::clamp(t, 0.0, 1.0)); }

void fadeIn(QWidget *page) { animate(page, true, {}); }

void fadeOut(QWidget *page, std::function<void()> done) { animate(page, false, std::move(done)); }

} // namespace fade_page_route
