#include "ui/navigator.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QToolTip>

#include <algorithm>

#include "models/app_context.h"
#include "ui/accessibility.h"
#include "ui/keyboard_focus.h"

namespace {

bool holds(const QWidget *scope, const QWidget *w) { return scope && w && (scope == w || scope->isAncestorOf(w)); }

// Escape and Alt+Left: the top page's back arrow, while nothing covers the page.
bool pressBackArrow(Navigator *nav)
{
    if (nav->topOverlay() || nav->screenKeys().dialogOpen())
        return false;
    QAbstractButton *arrow = keyboard_focus::backButton(nav->topPage());
    if (!arrow)
        return false;
    arrow->click();
    return true;
}

} // namespace

Overlay::Overlay(Kind kind, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_panel(new QWidget(this)), m_scrim(0, 0, 0, 110)
{
    m_panel->setObjectName(QStringLiteral("overlayPanel"));
    m_panel->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    if (kind == Kind::Busy) {
        m_scrim = Qt::transparent;
        m_dismissible = false;
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        m_panel->setAutoFillBackground(false);
    } else {
        accessibility::setRole(this, QAccessible::Dialog);
        accessibility::setState(this, accessibility::Modal);
    }
}

Overlay::~Overlay()
{
    // Resolve the result even when deleted without done().
    if (m_result.resolve({}))
        emit finished({});
    // Leave the navigator's list while this is still an Overlay: its guarded
    // pointer must not be read once only the QWidget part is left.
    if (auto *nav = qobject_cast<Navigator *>(parentWidget())) {
        disconnect(this, &QObject::destroyed, nav, nullptr);
        nav->overlayGone(this);
    }
}

void Overlay::setScrimColor(const QColor &c)
{
    m_scrim = c;
    update();
}

void Overlay::done(const QVariant &result)
{
    if (!m_result.resolve(result))
        return;
    emit finished(result);
    hide();
    if (auto *nav = qobject_cast<Navigator *>(parentWidget())) {
        disconnect(this, &QObject::destroyed, nav, nullptr);
        nav->overlayGone(this);
    }
    deleteLater();
}

void Overlay::paintEvent(QPaintEvent *)
{
    if (m_scrim.alpha() == 0)
        return;
    QPainter p(this);
    p.fillRect(rect(), m_scrim);
}

void Overlay::mousePressEvent(QMouseEvent *e)
{
    if (!m_panel->geometry().contains(e->position().toPoint()) && m_dismissible) {
        done({});
        return;
    }
    e->accept();
}

void Overlay::mouseDoubleClickEvent(QMouseEvent *e) { e->accept(); }
void Overlay::escape()
{
    if (m_escape)
        m_escape();
    else if (m_dismissible)
        done({});
}

void Overlay::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        escape();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool Overlay::event(QEvent *e)
{
    if (e->type() == QEvent::LayoutRequest)
        placePanel();
    return QWidget::event(e);
}

void Overlay::resizeEvent(QResizeEvent *) { placePanel(); }

void Overlay::placePanel()
{
    const QSize area = size();
    const QSize hint = m_panel->sizeHint().expandedTo(m_panel->minimumSizeHint());
    switch (m_kind) {
    case Kind::Dialog: {
        const int w = std::min(area.width() - 40, std::max(hint.width(), 300));
        const int h =
            std::min(area.height() - 40, m_panel->hasHeightForWidth() ? m_panel->heightForWidth(w) : hint.height());
        m_panel->setGeometry((area.width() - w) / 2, (area.height() - h) / 2, w, h);
        break;
    }
    case Kind::BottomSheet: {
        const int h = m_heightFactor > 0 ? int(area.height() * m_heightFactor)
                                         : std::min(area.height() - 40, std::max(hint.height(), 120));
        m_panel->setGeometry(0, area.height() - h, area.width(), h);
        break;
    }
    case Kind::Drawer: {
        const int w = std::min(area.width() - 56, 304);
        m_panel->setGeometry(0, 0, w, area.height());
        break;
    }
    case Kind::Busy:
        m_panel->setGeometry(rect());
        break;
    }
}

Navigator::Navigator(QWidget *parent) : QWidget(parent), m_ring(new FocusRing(this))
{
    // Holds focus while the top page has nothing to focus, so keys still arrive.
    setFocusPolicy(Qt::StrongFocus);
    // A shortcut, since the pages' scroll areas take Left whatever the modifiers.
    auto *back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    back->setContext(Qt::WidgetWithChildrenShortcut);
    back->setAutoRepeat(false);
    connect(back, &QShortcut::activated, this, [this] { pressBackArrow(this); });
    accessibility::install();
    connect(qApp, &QApplication::focusChanged, this, &Navigator::keepFocusInScope);
}

Navigator::~Navigator()
{
    // The QWidget base clears focus as it goes, which the application
    // announces: that must not reach the half-destroyed navigator.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // Pages and overlays die with the QWidget base, after our members: stop
    // their signals from reaching this half-destroyed navigator first.
    for (QObject *child : children())
        disconnect(child, nullptr, this, nullptr);
    for (auto &o : m_overlays)
        if (o && o->m_result.resolve({}))
            emit o->finished({});
    for (auto &e : m_pages)
        e.result.resolve({});
}

PendingResult Navigator::push(QWidget *page)
{
    if (!m_pages.empty() && holds(m_pages.back().page, QApplication::focusWidget()))
        m_pages.back().lastFocus = QApplication::focusWidget();
    page->setParent(this);
    m_pages.push_back({page, page, PendingResult()});
    connect(page, &QObject::destroyed, this, &Navigator::pageDestroyed);
    showTop();
    emit pagesChanged();
    return m_pages.back().result;
}

void Navigator::pageDestroyed(QObject *page)
{
    // A page deleted from outside leaves the stack like a removed one.
    auto it = std::find_if(m_pages.begin(), m_pages.end(), [page](const PageEntry &e) { return e.raw == page; });
    if (it == m_pages.end())
        return;
    PendingResult result = it->result;
    m_pages.erase(it);
    closeOverlaysOf(static_cast<QWidget *>(page));
    showTop();
    emit pagesChanged();
    result.resolve({});
}

bool Navigator::pop(const QVariant &result)
{
    if (m_pages.size() <= 1)
        return false;
    removePage(m_pages.back().page, result);
    return true;
}

void Navigator::removePage(QWidget *page, const QVariant &result)
{
    auto it = std::find_if(m_pages.begin(), m_pages.end(), [page](const PageEntry &e) { return e.raw == page; });
    if (it == m_pages.end())
        return;
    PageEntry entry = *it;
    m_pages.erase(it);
    closeOverlaysOf(page);
    if (entry.page) {
        entry.page->disconnect(this);
        entry.page->hide();
        entry.page->deleteLater();
    }
    showTop();
    emit pagesChanged();
    entry.result.resolve(result);
}

void Navigator::popToRoot()
{
    while (m_pages.size() > 1)
        removePage(m_pages.back().page);
}

void Navigator::setRoot(QWidget *page)
{
    while (!m_pages.empty())
        removePage(m_pages.back().page);
    push(page);
}

QWidget *Navigator::topPage() const { return m_pages.empty() ? nullptr : m_pages.back().page.data(); }
QWidget *Navigator::rootPage() const { return m_pages.empty() ? nullptr : m_pages.front().page.data(); }

QList<QWidget *> Navigator::pages() const
{
    QList<QWidget *> out;
    for (const auto &e : m_pages)
        out << e.page.data();
    return out;
}

void Navigator::showTop()
{
    QToolTip::hideText(); // a tooltip belongs to the page that was on top
    QWidget *top = topPage();
    for (const auto &e : m_pages) {
        if (!e.page)
            continue;
        if (e.page == top) {
            e.page->setGeometry(rect());
            e.page->show();
            e.page->lower();
        } else {
            e.page->hide();
        }
    }
    for (auto &o : m_overlays)
        if (o)
            o->raise();
    m_ring->raise();
    // Focus follows the page change unless an overlay owns the keyboard.
    if (top && !topOverlay() && !holds(top, QApplication::focusWidget())) {
        auto it = std::find_if(m_pages.begin(), m_pages.end(), [top](const PageEntry &e) { return e.page == top; });
        QWidget *back = it != m_pages.end() ? it->lastFocus.data() : nullptr;
        if (back && back->isVisible() && back->isEnabled())
            back->setFocus(Qt::OtherFocusReason);
        else
            keyboard_focus::focusInitial(top, this);
    }
    announceChildren();
}

PendingResult Navigator::open(Overlay *overlay, QWidget *owner)
{
    overlay->setParent(this);
    overlay->m_owner = owner ? owner : topPage();
    overlay->m_hadOwner = !overlay->m_owner.isNull();
    overlay->setGeometry(rect());
    m_overlays.push_back(overlay);
    // Deleted without done(): leave the list like a closed one.
    connect(overlay, &QObject::destroyed, this, [this, overlay] { overlayGone(overlay); });
    overlay->show();
    overlay->raise();
    m_ring->raise();
    if (overlay->focusPolicy() != Qt::NoFocus) {
        // Focus its constructor took already: keepFocusInScope kept where it was.
        if (QWidget *now = QApplication::focusWidget(); !holds(overlay, now))
            overlay->m_focusBefore = now;
        keyboard_focus::focusInitial(overlay, overlay);
        // Content laid out on the first pass gets the focus then.
        QPointer<Overlay> guard(overlay);
        QMetaObject::invokeMethod(
            overlay,
            [this, guard] {
                if (guard && guard == topOverlay() && QApplication::focusWidget() == guard.data())
                    keyboard_focus::focusInitial(guard, guard);
            },
            Qt::QueuedConnection);
    }
    announceChildren();
    emit overlaysChanged();
    return overlay->result();
}

Overlay *Navigator::topOverlay() const
{
    for (auto it = m_overlays.rbegin(); it != m_overlays.rend(); ++it)
        if (*it && !(*it)->isFinished() && (*it)->kind() != Overlay::Kind::Busy)
            return *it;
    return nullptr;
}

QList<Overlay *> Navigator::overlays() const
{
    QList<Overlay *> out;
    for (const auto &o : m_overlays)
        if (o && !o->isFinished())
            out << o.data();
    return out;
}

void Navigator::closeAll()
{
    const auto all = overlays();
    for (Overlay *o : all)
        o->done({});
}

void Navigator::closeOverlaysOf(QWidget *page)
{
    const auto all = overlays();
    for (Overlay *o : all)
        if (o->m_owner == page || (o->m_hadOwner && o->m_owner.isNull()))
            o->done({});
}

void Navigator::overlayGone(Overlay *overlay)
{
    m_overlays.erase(std::remove_if(m_overlays.begin(), m_overlays.end(),
                                    [overlay](const QPointer<Overlay> &o) {
                                        return o.isNull() || o.data() == overlay;
                                    }),
                     m_overlays.end());
    // Focus goes back where it was before the overlay opened, when that is
    // still in reach; else into the overlay below (so Escape reaches it) or
    // the top page.
    if (QWidget *scope = keyScope()) {
        QWidget *back = overlay->m_focusBefore;
        if (holds(scope, back) && back->isVisible() && back->isEnabled())
            back->setFocus(Qt::OtherFocusReason);
        else if (!holds(scope, QApplication::focusWidget()))
            keyboard_focus::focusInitial(scope, qobject_cast<Overlay *>(scope) ? scope : static_cast<QWidget *>(this));
    }
    announceChildren();
    emit overlaysChanged();
}

QWidget *Navigator::keyScope() const
{
    if (Overlay *top = topOverlay())
        return top;
    return topPage();
}

QList<QWidget *> Navigator::exposedWidgets() const
{
    QList<QWidget *> out;
    QWidget *scope = keyScope();
    if (scope && !scope->isHidden())
        out << scope;
    // Popup menus are windows of their own, which the tree leaves out: they
    // are read here, beside what opened them.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (qobject_cast<QMenu *>(w) && w->isVisible() && holds(scope, w->parentWidget()))
            out << w;
    return out;
}

void Navigator::keepFocusInScope(QWidget *old, QWidget *now)
{
    // The focused control was hidden: remember it before the moves that follow.
    if (old && !old->isVisible() && isAncestorOf(old) && !m_lost.pending && holds(keyScope(), old)) {
        m_lost = {true,
                  keyScope(),
                  old->metaObject()->className(),
                  old->accessibleName(),
                  old->objectName(),
                  old->mapTo(keyScope(), old->rect().center()),
                  now};
        QMetaObject::invokeMethod(this, &Navigator::restoreLostFocus, Qt::QueuedConnection);
    }
    if (!now || now == this || !isAncestorOf(now) || now == m_ring)
        return;
    // An overlay made inside the navigator may focus a field of its own
    // before it is opened: it returns focus to where it was when it closes.
    for (QWidget *p = now; p && p != this; p = p->parentWidget()) {
        auto *o = qobject_cast<Overlay *>(p);
        if (o && !o->m_focusBefore && !holds(o, old) &&
            std::find(m_overlays.begin(), m_overlays.end(), o) == m_overlays.end())
            o->m_focusBefore = old;
    }
    Overlay *top = topOverlay();
    if (!top || holds(top, now))
        return;
    // The page and the overlays beneath take no keys while one is open.
    if (holds(top, old) && old->isVisible())
        old->setFocus(Qt::OtherFocusReason);
    else
        keyboard_focus::focusInitial(top, top);
}

void Navigator::restoreLostFocus()
{
    Lost lost = m_lost;
    m_lost = {};
    QWidget *scope = keyScope();
    if (!lost.pending || !scope || scope != lost.scope)
        return;
    const QList<QWidget *> stops = keyboard_focus::tabStops(scope);
    QWidget *now = QApplication::focusWidget();
    // Focus given to a control after it was hidden (a button group moving
    // on to a sibling that is being replaced) names the control meant.
    if (holds(scope, now) && now != scope && !now->isVisible())
        lost = {true,
                scope,
                now->metaObject()->className(),
                now->accessibleName(),
                now->objectName(),
                now->mapTo(scope, now->rect().center()),
                nullptr};
    // Where Qt's own move put it (the next stop, wherever that is) is no choice.
    const bool settled = now && now != scope && stops.contains(now) && now != lost.movedTo;
    for (QWidget *w : stops) {
        if (w->metaObject()->className() == lost.className && w->accessibleName() == lost.name &&
            w->objectName() == lost.id) {
            if (w != now) {
                w->setFocus(Qt::OtherFocusReason);
                keyboard_focus::ensureVisible(w);
            }
            return;
        }
    }
    if (settled)
        return;
    // Gone for good (its form was replaced): the stop nearest to where it was.
    QWidget *nearest = nullptr;
    qint64 best = 0;
    for (QWidget *w : stops) {
        const QPoint d = w->mapTo(scope, w->rect().center()) - lost.at;
        const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
        if (!nearest || distance < best) {
            nearest = w;
            best = distance;
        }
    }
    if (nearest) {
        nearest->setFocus(Qt::OtherFocusReason);
        keyboard_focus::ensureVisible(nearest);
    } else {
        keyboard_focus::focusInitial(scope, qobject_cast<Overlay *>(scope) ? scope : static_cast<QWidget *>(this));
    }
}

void Navigator::announceChildren()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

bool Navigator::focusNextPrevChild(bool next)
{
    QWidget *scope = keyScope();
    if (!scope)
        return QWidget::focusNextPrevChild(next);
    QWidget *now = QApplication::focusWidget();
    // A hidden control keeps no focus (its screen hides what it rebuilds).
    if (!keyboard_focus::moveFocus(scope, next) && (!holds(scope, now) || !now->isVisible())) {
        // Nothing to reach: an overlay keeps the keys itself, a page leaves them here.
        QWidget *holder = qobject_cast<Overlay *>(scope) ? scope : static_cast<QWidget *>(this);
        holder->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    return true;
}

void Navigator::resizeEvent(QResizeEvent *)
{
    for (const auto &e : m_pages)
        if (e.page)
            e.page->setGeometry(rect());
    for (auto &o : m_overlays)
        if (o)
            o->setGeometry(rect());
}

void Navigator::keyPressEvent(QKeyEvent *e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        if (Overlay *top = topOverlay()) {
            top->escape();
            e->accept();
            return;
        }
    }
    if (e->key() == Qt::Key_Escape && mods == Qt::NoModifier && !e->isAutoRepeat() && pressBackArrow(this)) {
        e->accept();
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && mods == Qt::NoModifier && !e->isAutoRepeat()) {
        QWidget *scope = keyScope();
        auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        if (focused && holds(scope, focused) && focused->isEnabled()) {
            focused->click();
            e->accept();
            return;
        }
        if (QAbstractButton *b = keyboard_focus::defaultButton(scope)) {
            b->click();
            e->accept();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void Navigator::pushPage(QWidget *page) { push(page); }

void Navigator::closePage(QWidget *page)
{
    // A sheet or dialog over the pages closes with no result.
    if (auto *overlay = qobject_cast<Overlay *>(page); overlay && overlays().contains(overlay)) {
        overlay->done();
        return;
    }
    removePage(page);
}

QList<QWidget *> Navigator::currentPages() const { return pages(); }

QMetaObject::Connection Navigator::watchPages(QObject *receiver, std::function<void()> onChange)
{
    return connect(this, &Navigator::pagesChanged, receiver, std::move(onChange));
}

QWidget *Navigator::dialogContext() { return this; }

Navigator *navigatorOf(const AppContext *context)
{
    return context ? dynamic_cast<Navigator *>(context->pageHost()) : nullptr;
}
