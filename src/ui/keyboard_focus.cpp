/*
 * Provides keyboard navigation for a widget tree and paints the mark around the focused element.
 * tabStops() collects the reachable controls in reading order, and moveFocus(), initialFocus() and
 * focusInitial() choose from that list. FocusRing works apart from them: it listens to the
 * application's focus changes and events, remembers whether a key or the pointer was used last,
 * and queues place(), which computes the geometry that paintEvent() draws.
 */
#include "ui/keyboard_focus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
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
    // A widget with a focus proxy would pass the focus on, so it is no stop of its own.
    if (!w->isVisible() || !w->isEnabled() || w->isWindow() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
        return false;
    if (w->width() <= 0 || w->height() <= 0)
        return false;
    // Containers that scroll are reached through what they hold.
    if (qobject_cast<const QScrollArea *>(w) || qobject_cast<const QScrollBar *>(w))
        return false;
    // One mouse-transparent parent below the scope rules out everything inside it. The scope
    // itself is not tested.
    for (const QWidget *p = w; p && p != scope; p = p->parentWidget())
        if (p->testAttribute(Qt::WA_TransparentForMouseEvents))
            return false;
    return true;
}

} // namespace

namespace {

// The scroll area nearest the scope that holds w in its content, if any.
QScrollArea *outerArea(const QWidget *w, const QWidget *scope)
{
    QScrollArea *found = nullptr;
    // The walk goes upwards and keeps overwriting the result, so with nested areas the outermost
    // one wins; order() meets the inner one when it recurses. The area's own scroll bars and frame
    // are not in its content and do not match.
    for (QWidget *p = w->parentWidget(); p && p != scope; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p); area && area->widget() && area->widget()->isAncestorOf(w))
            found = area;
    return found;
}

// Orders the stops, all inside the scope, as a person reads them: top to
// bottom and, within a row, left to right. A scroll area counts as one box
// in its place, its stops ordered by where they lie in its content, so the
// order does not change as it scrolls.
void order(QWidget *scope, const QList<QWidget *> &stops, QList<QWidget *> &out)
{
    struct Item {
        QWidget *anchor;
        QRect box;
        QList<QWidget *> inner; // the stops of a scroll area
    };
    std::vector<Item> items;
    // Maps each area to its index in items. An index stays valid when the vector grows, where a
    // pointer to the element would not.
    QHash<QWidget *, size_t> areas;
    for (QWidget *w : stops) {
        QScrollArea *area = outerArea(w, scope);
        if (!area) {
            items.push_back({w, QRect(w->mapTo(scope, QPoint(0, 0)), w->size()), {}});
            continue;
        }
        auto at = areas.constFind(area);
        if (at == areas.constEnd()) {
            at = areas.insert(area, items.size());
            items.push_back({area, QRect(area->mapTo(scope, QPoint(0, 0)), area->size()), {}});
        }
        items[*at].inner << w;
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item &a, const Item &b) { return a.box.top() < b.box.top(); });
    // Rows: a box whose top lies in the upper half of the row's lowest box
    // sits beside the row's first; each row reads left to right.
    size_t i = 0;
    while (i < items.size()) {
        const int rowTop = items[i].box.top();
        // The row's limit shrinks with its lowest box. From a first box at top 10, height 40, the
        // limit is 30, so a box at 25 joins; if that one is 20 high, the limit becomes 20 and a
        // box at 28 starts a new row. The max with 1 keeps boxes with equal tops together even
        // when they have no height.
        int rowHeight = items[i].box.height();
        size_t j = i + 1;
        while (j < items.size() && items[j].box.top() < rowTop + std::max(1, rowHeight / 2)) {
            rowHeight = std::min(rowHeight, items[j].box.height());
            ++j;
        }
        std::stable_sort(items.begin() + qsizetype(i), items.begin() + qsizetype(j),
                         [](const Item &a, const Item &b) { return a.box.left() < b.box.left(); });
        i = j;
    }
    // The content widget becomes the scope of the recursion, so positions inside it are
    // independent of the scroll offset. Each level leaves one area behind, which ends the
    // recursion.
    for (const Item &item : items) {
        if (item.inner.isEmpty())
            out << item.anchor;
        else
            order(static_cast<QScrollArea *>(item.anchor)->widget(), item.inner, out);
    }
}

} // namespace

// Gives an empty list for a null or invisible scope, which the callers treat as nothing to focus.
QList<QWidget *> tabStops(QWidget *scope)
{
    QList<QWidget *> out;
    if (!scope || !scope->isVisible())
        return out;
    QList<QWidget *> stops;
    const auto all = scope->findChildren<QWidget *>();
    for (QWidget *w : all)
        if (reachable(w, scope))
            stops << w;
    out.reserve(stops.size());
    order(scope, stops, out);
    return out;
}

// Looks up the calendar's inner controls by the object names Qt gives them. A name that is not
// found is skipped, so the calendar still works, only without that control's change.
void reachCalendarBar(QCalendarWidget *calendar)
{
    for (const char *name :
         {"qt_calendar_prevmonth", "qt_calendar_nextmonth", "qt_calendar_monthbutton", "qt_calendar_yearbutton"})
        if (auto *button = calendar->findChild<QAbstractButton *>(QLatin1StringView(name)))
            button->setFocusPolicy(Qt::StrongFocus);
    if (auto *days = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview")))
        days->setAccessibleName(QStringLiteral("Календарь"));
    // The year button opens this field in its place, which takes the keyboard.
    if (auto *year = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_yearedit")))
        year->setAccessibleName(QStringLiteral("Год"));
}

// Goes through all enclosing scroll areas from the inside out, since scrolling the inner one alone
// may leave the widget outside the outer one's view. The margin is 8 px each way; a null widget
// does nothing.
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
    // The focus may sit on a child of a stop, such as the editor within a compound control. The
    // stop that contains it then counts as the current one.
    qsizetype at = stops.indexOf(current);
    if (at < 0 && current)
        for (qsizetype i = 0; i < stops.size(); ++i)
            if (stops.at(i)->isAncestorOf(current))
                at = i;
    const qsizetype n = stops.size();
    // Wraps at both ends: with 4 stops, next from 3 gives 4 % 4 = 0, and back from 0 gives (0 - 1
    // + 4) % 4 = 3. With no current stop it enters at the first or the last.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (next ? (at + 1) % n : (at - 1 + n) % n);
    QWidget *target = stops.at(to);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    ensureVisible(target);
    return true;
}

constexpr char kDefault[] = "lkDefaultButton";

// Marked with a dynamic property because QAbstractButton has no default flag; defaultButton()
// accepts this mark or QPushButton's own flag.
void setDefaultButton(QAbstractButton *button) { button->setProperty(kDefault, true); }

// Returns the first match in child order, not reading order. Hidden and disabled buttons are
// passed over, so a mark may stay on a button that cannot be used at the moment.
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

constexpr char kBack[] = "lkBackButton";

void setBackButton(QAbstractButton *button) { button->setProperty(kBack, true); }

QAbstractButton *backButton(QWidget *page)
{
    if (!page)
        return nullptr;
    for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
        if (b->property(kBack).toBool() && b->isVisible() && b->isEnabled())
            return b;
    return nullptr;
}

// Read-only and already filled fields do not hold the focus back from the default button. Without
// either choice the first stop is taken, and the result is null when there is none.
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

// True only when the focus lies strictly inside the widget; focus on the widget itself gives
// false.
bool fromChild(const QWidget *w)
{
    const QWidget *focus = QApplication::focusWidget();
    return w && focus && focus != w && w->isAncestorOf(focus);
}

namespace {

// One shared filter serves every field, as it keeps no state per field.
class ReturnKeeper final : public QObject {
public:
    static ReturnKeeper &instance()
    {
        static auto *keeper = new ReturnKeeper; // lives as long as the fields it watches
        return *keeper;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // The field's own handling (returnPressed, editingFinished), then the
        // key is spent: QLineEdit would pass it on to its parents.
        watched->event(e);
        // Calling event() directly does not pass through the event filters again, so this cannot
        // recurse. Accepting the key and returning true keeps it from the field's parents, where
        // it could trigger a default button as well.
        e->accept();
        return true;
    }
};

} // namespace

void keepReturn(QLineEdit *field)
{
    if (field)
        field->installEventFilter(&ReturnKeeper::instance());
}

void focusInitial(QWidget *scope, QWidget *fallback)
{
    // A widget the scope chose itself (setFocus before it was shown) keeps it.
    QWidget *chosen = scope ? scope->focusWidget() : nullptr;
    // The scope remembers its focus child even while that child cannot take focus, so the choice
    // is honoured only if it is reachable now.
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

// Compares relative luminances, each from 0 to 1, so the order of the arguments does not matter.
// Black and white give (1 + 0.05) / (0 + 0.05) = 21 and equal colours give 1. The 0.05 also keeps
// the divisor above zero for black. Alpha is not considered.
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

// The ring is a child of the host that takes neither mouse nor focus, so it can lie over controls
// without getting in their way. It starts hidden and appears only through place().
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
    // Disconnected here because the base class would do so only after this class's members are
    // gone, and a focus change during destruction would then still call focusChanged().
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    untrack();
}

QColor FocusRing::outerColor(const QPalette &palette)
{
    const QColor back = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    // The text colour is kept if it stands out enough. Otherwise black or white serves: their
    // ratios against one background multiply to 21, so the better one reaches at least the square
    // root of 21, about 4.58, and passes the same limit.
    if (keyboard_focus::contrastRatio(text, back) >= 4.5)
        return text;
    return keyboard_focus::contrastRatio(Qt::black, back) >= keyboard_focus::contrastRatio(Qt::white, back)
               ? QColor(Qt::black)
               : QColor(Qt::white);
}

QColor FocusRing::innerColor(const QPalette &palette) { return palette.color(QPalette::Window); }

// Focus outside the host, or none at all, clears the target, and the queued place() then hides the
// ring. The old filters go first, so m_watched holds the current chain only.
void FocusRing::focusChanged(QWidget *now)
{
    untrack();
    m_target = now && m_host->isAncestorOf(now) ? now : nullptr;
    // The parents are watched along with the target, because moving or hiding any of them shifts
    // or covers it.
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
    // Guarded pointers, since a watched widget may be destroyed while the focus is still recorded
    // on it.
    for (const QPointer<QWidget> &w : std::as_const(m_watched))
        if (w)
            w->removeEventFilter(this);
    m_watched.clear();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Only a switch between keyboard and pointer schedules work, not every key press.
        // Placement is queued, so it runs after this key has been handled and sees any focus
        // change it made.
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
        // The ring's own geometry and visibility events must be left out: place() causes them, and
        // would otherwise keep scheduling itself.
        if (watched != this && watched->isWidgetType())
            schedule();
        break;
    default:
        break;
    }
    return false;
}

// Folds a burst of events, such as a relayout moving many widgets, into one place() once control
// returns to the event loop. The queued call is dropped if the ring is destroyed first.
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
    // Cleared before any early return; left set, it would block all later scheduling.
    m_scheduled = false;
    QWidget *t = m_target;
    // Pages, overlays and the host hold focus only while nothing in them can.
    if (!m_keyboard || !t || !t->isVisible() || t == m_host || qobject_cast<Overlay *>(t) ||
        t->parentWidget() == m_host) {
        hide();
        return;
    }
    QRect r(t->mapTo(m_host, QPoint(0, 0)), t->size());
    // Cuts the target down to what its parents let through. A target from 90 to 130 in a viewport
    // that ends at 110 is marked from 90 to 110, and one scrolled out completely hides the ring.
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
    // Growing by the same margin that was just cut off the host's edges keeps the ring inside the
    // host.
    const QRect ring = r.adjusted(-m, -m, m, m);
    setGeometry(ring);
    // Stored in the ring's own coordinates for paintEvent(), so it starts at (m, m).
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
    // Subtracting the inner rectangle leaves a frame, so the target underneath is never painted
    // over.
    const auto band = [](const QRect &outer, const QRect &inner) {
        QPainterPath path;
        path.addRect(outer);
        QPainterPath hole;
        hole.addRect(inner);
        return path.subtracted(hole);
    };
    const QRect innerEdge = r.adjusted(-kInner, -kInner, kInner, kInner);
    const int m = kOuter + kInner;
    const QRect outerEdge = r.adjusted(-m, -m, m, m);
    p.fillPath(band(outerEdge, innerEdge), outerColor(pal));
    p.fillPath(band(innerEdge, r), innerColor(pal));
    // The outer line's corners in the inner colour: there the band is all
    // outer line across, which may match the surface; so every point of the
    // outline holds both colours.
    const QSize corner(kOuter, kOuter);
    // QRect::right() and bottom() name the last pixel inside, hence the + 1: in an edge from 0 to
    // 49, a square 2 wide starts at 48 and covers 48 and 49.
    for (const QPoint &at : {outerEdge.topLeft(), QPoint(outerEdge.right() - kOuter + 1, outerEdge.top()),
                             QPoint(outerEdge.left(), outerEdge.bottom() - kOuter + 1),
                             QPoint(outerEdge.right() - kOuter + 1, outerEdge.bottom() - kOuter + 1)})
        p.fillRect(QRect(at, corner), innerColor(pal));
}
