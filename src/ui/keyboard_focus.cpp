#include "ui/keyboard_focus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "ui/navigator.h"

namespace keyboard_focus {

namespace {

bool reachable(const QWidget *w, const QWidget *scope)
{
    if (!w->isVisible() || !w->isEnabled() || w->isWindow() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
        return false;
    if (w->width() <= 0 || w->height() <= 0)
        return false;
    // Containers that scroll are reached through what they hold.
    if (qobject_cast<const QScrollArea *>(w) || qobject_cast<const QScrollBar *>(w))
        return false;
    for (const QWidget *p = w; p && p != scope; p = p->parentWidget())
        if (p->testAttribute(Qt::WA_TransparentForMouseEvents))
            return false;
    return true;
}

struct Stop {
    QWidget *widget;
    QRect box;
};

} // namespace

QList<QWidget *> tabStops(QWidget *scope)
{
    QList<QWidget *> out;
    if (!scope || !scope->isVisible())
        return out;
    std::vector<Stop> stops;
    const auto all = scope->findChildren<QWidget *>();
    for (QWidget *w : all)
        if (reachable(w, scope))
            stops.push_back({w, QRect(w->mapTo(scope, QPoint(0, 0)), w->size())});
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop &a, const Stop &b) { return a.box.top() < b.box.top(); });
    // Rows: a stop whose top lies in the upper half of the row's lowest box
    // sits beside the row's first; each row reads left to right.
    size_t i = 0;
    while (i < stops.size()) {
        const int rowTop = stops[i].box.top();
        int rowHeight = stops[i].box.height();
        size_t j = i + 1;
        while (j < stops.size() && stops[j].box.top() < rowTop + std::max(1, rowHeight / 2)) {
            rowHeight = std::min(rowHeight, stops[j].box.height());
            ++j;
        }
        std::stable_sort(stops.begin() + qsizetype(i), stops.begin() + qsizetype(j),
                         [](const Stop &a, const Stop &b) { return a.box.left() < b.box.left(); });
        i = j;
    }
    out.reserve(qsizetype(stops.size()));
    for (const Stop &s : stops)
        out << s.widget;
    return out;
}

void ensureVisible(QWidget *w)
{
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(p);
        if (area && area->widget() && area->widget()->isAncestorOf(w))
            area->ensureWidgetVisible(w, 8, 8);
    }
}

bool moveFocus(QWidget *scope, bool next)
{
    const QList<QWidget *> stops = tabStops(scope);
    if (stops.isEmpty())
        return false;
    QWidget *current = QApplication::focusWidget();
    qsizetype at = stops.indexOf(current);
    if (at < 0 && current)
        for (qsizetype i = 0; i < stops.size(); ++i)
            if (stops.at(i)->isAncestorOf(current))
                at = i;
    const qsizetype n = stops.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (next ? (at + 1) % n : (at - 1 + n) % n);
    QWidget *target = stops.at(to);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    ensureVisible(target);
    return true;
}

constexpr char kDefault[] = "lkDefaultButton";

void setDefaultButton(QAbstractButton *button) { button->setProperty(kDefault, true); }

QAbstractButton *defaultButton(QWidget *scope)
{
    if (!scope)
        return nullptr;
    const auto buttons = scope->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons) {
        if (!b->isVisible() || !b->isEnabled())
            continue;
        auto *push = qobject_cast<QPushButton *>(b);
        if (b->property(kDefault).toBool() || (push && push->isDefault()))
            return b;
    }
    return nullptr;
}

QWidget *initialFocus(QWidget *scope)
{
    const QList<QWidget *> stops = tabStops(scope);
    // A form to fill starts at its first empty field, else at its default button.
    for (QWidget *w : stops) {
        auto *edit = qobject_cast<QLineEdit *>(w);
        if (edit && !edit->isReadOnly() && edit->text().isEmpty())
            return edit;
    }
    if (QAbstractButton *b = defaultButton(scope))
        return b;
    return stops.isEmpty() ? nullptr : stops.first();
}

void focusInitial(QWidget *scope, QWidget *fallback)
{
    // A widget the scope chose itself (setFocus before it was shown) keeps it.
    QWidget *chosen = scope ? scope->focusWidget() : nullptr;
    if (chosen && chosen != scope && scope->isAncestorOf(chosen) && reachable(chosen, scope)) {
        chosen->setFocus(Qt::OtherFocusReason);
        ensureVisible(chosen);
        return;
    }
    if (QWidget *w = initialFocus(scope)) {
        w->setFocus(Qt::OtherFocusReason);
        ensureVisible(w);
    } else if (fallback) {
        fallback->setFocus(Qt::OtherFocusReason);
    }
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const auto lum = [](const QColor &c) {
        const auto ch = [](float v) { return v <= 0.03928f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        const QColor rgb = c.toRgb();
        return 0.2126 * ch(rgb.redF()) + 0.7152 * ch(rgb.greenF()) + 0.0722 * ch(rgb.blueF());
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace keyboard_focus

FocusRing::FocusRing(QWidget *host) : QWidget(host), m_host(host)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusChanged(now); });
    qApp->installEventFilter(this);
}

FocusRing::~FocusRing()
{
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    untrack();
}

QColor FocusRing::outerColor(const QPalette &palette)
{
    const QColor back = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    if (keyboard_focus::contrastRatio(text, back) >= 4.5)
        return text;
    return keyboard_focus::contrastRatio(Qt::black, back) >= keyboard_focus::contrastRatio(Qt::white, back)
               ? QColor(Qt::black)
               : QColor(Qt::white);
}

QColor FocusRing::innerColor(const QPalette &palette) { return palette.color(QPalette::Window); }

void FocusRing::focusChanged(QWidget *now)
{
    untrack();
    m_target = now && m_host->isAncestorOf(now) ? now : nullptr;
    if (m_target)
        for (QWidget *w = m_target; w && w != m_host; w = w->parentWidget())
            track(w);
    schedule();
}

void FocusRing::track(QWidget *w)
{
    w->installEventFilter(this);
    m_watched << w;
}

void FocusRing::untrack()
{
    for (const QPointer<QWidget> &w : std::as_const(m_watched))
        if (w)
            w->removeEventFilter(this);
    m_watched.clear();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!m_keyboard) {
            m_keyboard = true;
            schedule();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        if (m_keyboard) {
            m_keyboard = false;
            schedule();
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched != this && watched->isWidgetType())
            schedule();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { place(); }, Qt::QueuedConnection);
}

void FocusRing::place()
{
    m_scheduled = false;
    QWidget *t = m_target;
    // Pages, overlays and the host hold focus only while nothing in them can.
    if (!m_keyboard || !t || !t->isVisible() || t == m_host || qobject_cast<Overlay *>(t) ||
        t->parentWidget() == m_host) {
        hide();
        return;
    }
    QRect r(t->mapTo(m_host, QPoint(0, 0)), t->size());
    for (QWidget *p = t->parentWidget(); p && p != m_host; p = p->parentWidget())
        r &= QRect(p->mapTo(m_host, QPoint(0, 0)), p->size());
    if (r.isEmpty()) {
        hide();
        return;
    }
    const int m = kOuter + kInner;
    // At the window's edge the mark moves onto the element, never out of sight.
    r &= m_host->rect().adjusted(m, m, -m, -m);
    if (r.isEmpty()) {
        hide();
        return;
    }
    const QRect ring = r.adjusted(-m, -m, m, m);
    setGeometry(ring);
    setProperty("targetRect", r.translated(-ring.topLeft()));
    show();
    raise();
    update();
}

void FocusRing::paintEvent(QPaintEvent *)
{
    const QRect r = property("targetRect").toRect();
    if (r.isEmpty())
        return;
    QPainter p(this);
    const QPalette pal = m_host->palette();
    const auto band = [](const QRect &outer, const QRect &inner) {
        QPainterPath path;
        path.addRect(outer);
        QPainterPath hole;
        hole.addRect(inner);
        return path.subtracted(hole);
    };
    const QRect innerEdge = r.adjusted(-kInner, -kInner, kInner, kInner);
    const int m = kOuter + kInner;
    p.fillPath(band(r.adjusted(-m, -m, m, m), innerEdge), outerColor(pal));
    p.fillPath(band(innerEdge, r), innerColor(pal));
}
