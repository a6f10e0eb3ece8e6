/*
 * Draws a scrolling list of keyed rows through a delegate, without a widget per row, and mirrors
 * the rows as accessible objects. Layout starts from an estimated height; painting measures the
 * rows in view, and a timer measures the rest in short slices. m_rows, m_top and m_index describe
 * the same order and must be brought up to date together. An anchor, taken before a change and
 * handed to relayout(), keeps the top row in place. Accessible rows hold a key rather than a row
 * number, so they survive reordering and are dropped with their key.
 */
#include "form_widgets/form_field_widget/row_list_view.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSet>

#include <algorithm>
#include <utility>

#include "ui/accessibility.h"

namespace {
// Time given to measuring rows out of view in one turn of the event loop.
constexpr int kMeasureSliceMs = 8;
// Stands between a repeated key and its number. keyAt() cuts at the first one, so a caller's own
// key must not contain this character.
const QChar kRepeatMark = u'\x1f';
} // namespace

namespace {
// Unfolds a tree's group, beside the row's own press that chooses it.
QString expandAction() { return QStringLiteral("expand"); }
} // namespace

// One row as an accessible list item; its button (if any) is its one child.
// A tree's row holds no button: a screen reader reads a tree's cell by its
// children when it has any, so the unfold button's name would stand for the
// row's own. The row says whether it is unfolded and unfolds by an action.
class RowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The same class serves a row and its button; the flag tells which. Both hold the row's key
    // and look up its number at each call.
    RowAccessible(RowListView *view, QString key, bool button) : m_view(view), m_key(std::move(key)), m_button(button)
    {}
    ~RowAccessible() override
    {
        // The button's interface is registered by the row in child(), so the row also removes it.
        if (m_buttonId)
            QAccessible::deleteAccessibleInterface(m_buttonId);
    }

    // Once the key has left the list, row() gives -1 and the object counts as invalid.
    bool isValid() const override { return m_view && row() >= 0; }
    // No QObject stands behind a row, so Qt knows it only by the registered id.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        // A row's button hangs under its row, so that the bus finds it there.
        if (m_button && m_view)
            if (QAccessibleInterface *row = QAccessible::accessibleInterface(m_view->m_rowAccessible.value(m_key)))
                return row;
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    QAccessibleInterface *child(int index) const override;
    int childCount() const override { return (m_button || isTree()) ? 0 : (hasButton() ? 1 : 0); }
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const int r = row();
        if (t != QAccessible::Name || r < 0)
            return {};
        // A missing delegate function gives an empty name; texts other than the name are not
        // provided.
        const auto &fn = m_button ? m_view->m_delegate.buttonText : m_view->m_delegate.text;
        return fn ? fn(r) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const int r = row();
        if (r < 0)
            return {};
        const QRect local = m_button ? m_view->buttonRect(r) : m_view->rowRect(r);
        // Only the corner is mapped to the screen; the size is the same in both systems.
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override
    {
        if (m_button)
            return QAccessible::Button;
        return m_view && m_view->m_delegate.expansion ? QAccessible::TreeItem : QAccessible::ListItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const int r = row();
        if (r < 0) {
            s.invalid = true;
            return s;
        }
        s.focusable = !m_button;
        s.focused = !m_button && r == m_view->currentRow() && m_view->hasFocus();
        // The keyboard's row is the list's current item.
        s.selectable = !m_button;
        s.selected = s.focused;
        if (!m_button && m_view->m_delegate.expansion) {
            // The delegate's number has three cases: negative for a row that cannot unfold, 0 for
            // folded, positive for unfolded.
            const int e = m_view->m_delegate.expansion(r);
            s.expandable = e >= 0;
            s.expanded = e > 0;
            s.collapsed = e == 0;
        }
        const QRect visible = m_view->viewport()->rect();
        // A button is judged by its row's rectangle, so it counts as hidden only when the whole
        // row is out of view.
        s.invisible = !visible.intersects(m_view->rowRect(r));
        s.offscreen = s.invisible;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        if (!m_button && isTree() && hasButton())
            return {pressAction(), expandAction()};
        return {pressAction()};
    }
    void doAction(const QString &name) override
    {
        const int r = row();
        if (r < 0)
            return;
        // Expanding sends the same signal as a tap on the button, so a tree's row needs no button
        // child to be unfolded. This case is tested first because any name other than press is
        // turned away next.
        if (name == expandAction() && !m_button && isTree() && hasButton())
            emit m_view->buttonTapped(r);
        else if (name != pressAction())
            return;
        else if (m_button)
            emit m_view->buttonTapped(r);
        else
            emit m_view->rowTapped(r);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // The one place where a key becomes a row number; -1 means the key or the view is gone, and
    // callers must check for it.
    int row() const { return m_view ? m_view->m_index.value(m_key, -1) : -1; }
    QString key() const { return m_key; }

private:
    bool isTree() const { return m_view && bool(m_view->m_delegate.expansion); }
    bool hasButton() const
    {
        const int r = row();
        return r >= 0 && !m_view->buttonRect(r).isEmpty();
    }

    QPointer<RowListView> m_view;
    QString m_key;
    bool m_button;
    // Mutable because the const child() creates the button on first request. 0 means none has been
    // made.
    mutable QAccessible::Id m_buttonId = 0;
};

// Makes the button's interface when first asked for and returns the same one afterwards. If Qt no
// longer knows the remembered id, a new interface is registered in its place.
QAccessibleInterface *RowAccessible::child(int index) const
{
    if (index != 0 || m_button || isTree() || !hasButton())
        return nullptr;
    if (m_buttonId) {
        if (QAccessibleInterface *b = QAccessible::accessibleInterface(m_buttonId))
            return b;
    }
    m_buttonId = QAccessible::registerAccessibleInterface(new RowAccessible(m_view, m_key, true));
    return QAccessible::accessibleInterface(m_buttonId);
}

int RowAccessible::indexOfChild(const QAccessibleInterface *c) const
{
    return (m_buttonId && c == QAccessible::accessibleInterface(m_buttonId)) ? 0 : -1;
}

QAccessibleInterface *RowAccessible::childAt(int x, int y) const
{
    QAccessibleInterface *b = child(0);
    return (b && b->rect().contains(x, y)) ? b : nullptr;
}

// The list: its rows are its children.
class RowListAccessible final : public QAccessibleWidget {
public:
    explicit RowListAccessible(RowListView *view) : QAccessibleWidget(view, QAccessible::List) {}

    QAccessible::Role role() const override
    {
        return view()->m_delegate.expansion ? QAccessible::Tree : QAccessible::List;
    }
    RowListView *view() const { return static_cast<RowListView *>(widget()); }
    // Counts all rows, also those out of view; their interfaces are made only when child() is
    // asked for them.
    int childCount() const override { return view()->rowCount(); }
    QAccessibleInterface *child(int index) const override
    {
        RowListView *v = view();
        if (index < 0 || index >= v->rowCount())
            return nullptr;
        // Looked up by key, so after a reordering the same interface is returned for the same
        // entry at its new index.
        const QString key = v->m_rows.at(index).key;
        if (const int id = v->m_rowAccessible.value(key)) {
            if (QAccessibleInterface *row = QAccessible::accessibleInterface(id))
                return row;
        }
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(new RowAccessible(v, key, false));
        v->m_rowAccessible.insert(key, int(id));
        // What the reader learns from this interface is what a change is told against.
        if (v->m_delegate.expansion)
            v->m_toldExpansion.insert(key, v->m_delegate.expansion(index));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        if (!c || (c->role() != QAccessible::ListItem && c->role() != QAccessible::TreeItem))
            return -1;
        // The pointer is first matched against this list's own interfaces; only then is the cast
        // to RowAccessible made. The role alone would also fit another list's rows.
        for (auto it = view()->m_rowAccessible.cbegin(); it != view()->m_rowAccessible.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == c)
                return static_cast<const RowAccessible *>(c)->row();
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        RowListView *v = view();
        // A point in the gap between rows or in the margin belongs to no row and gives null.
        const int r = v->rowAt(v->viewport()->mapFromGlobal(QPoint(x, y)));
        return r >= 0 ? child(r) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        RowListView *v = view();
        return (v->hasFocus() && v->currentRow() >= 0) ? child(v->currentRow()) : nullptr;
    }
};

namespace {
// Returns null for other classes, which lets Qt ask its remaining factories.
QAccessibleInterface *rowListFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("RowListView") && object && object->isWidgetType())
        return new RowListAccessible(static_cast<RowListView *>(object));
    return nullptr;
}
} // namespace

RowListView::RowListView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // The static initialiser runs once per process, so the factory is installed once however many
    // lists are made.
    static const bool factory = [] {
        // The accessibility layer passes state changes on to the bus.
        accessibility::install();
        QAccessible::installFactory(rowListFactory);
        return true;
    }();
    Q_UNUSED(factory);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(false);
    verticalScrollBar()->setSingleStep(20);
    // A single shot with interval 0 fires on the next turn of the event loop; relayout() and
    // measureSome() start it again while rows remain unmeasured.
    m_measureLater.setSingleShot(true);
    m_measureLater.setInterval(0);
    connect(&m_measureLater, &QTimer::timeout, this, &RowListView::measureSome);
}

RowListView::~RowListView()
{
    // The row interfaces have no QObject that would take them along, so they must be removed here
    // while their ids are still known.
    for (auto it = m_rowAccessible.cbegin(); it != m_rowAccessible.cend(); ++it)
        QAccessible::deleteAccessibleInterface(QAccessible::Id(it.value()));
}

void RowListView::setDelegate(Delegate delegate)
{
    m_delegate = std::move(delegate);
    // A new delegate may give other heights, so the measured ones are all dropped.
    rowsChanged(0, rowCount() - 1);
}

void RowListView::setSpacing(int spacing)
{
    m_spacing = spacing;
    relayout(anchor());
}

void RowListView::setMargins(const QMargins &margins)
{
    m_margins = margins;
    // contentWidth() is at least 1, so -1 never matches it and relayout() is made to forget each
    // measured height.
    m_width = -1;
    relayout(anchor());
}

// At least 1. It applies from the next layout on, to rows not yet measured, and also sets the
// paging step in keyPressEvent().
void RowListView::setEstimatedHeight(int height) { m_estimate = std::max(1, height); }

QString RowListView::keyAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    QString key = m_rows.at(row).key;
    const qsizetype mark = key.indexOf(kRepeatMark);
    return mark < 0 ? key : key.left(mark);
}

// Makes repeated keys distinct, since m_index and the accessible objects need one row per key. The
// first keeps its name: a, b, a, a becomes a, b, a+mark+1, a+mark+2.
QStringList RowListView::uniqueKeys(const QStringList &keys)
{
    QHash<QString, int> seen;
    QStringList out;
    out.reserve(keys.size());
    for (const QString &k : keys) {
        const int n = seen.value(k, 0);
        seen.insert(k, n + 1);
        out << (n == 0 ? k : k + kRepeatMark + QString::number(n));
    }
    return out;
}

// Replaces the list but carries over, by key, the measured heights, the current row and the scroll
// position. Changed content under an unchanged key is not noticed here; that takes rowsChanged()
// or repaintRows().
void RowListView::setKeys(const QStringList &keys)
{
    const QStringList wanted = uniqueKeys(keys);
    bool same = wanted.size() == m_rows.size();
    for (int i = 0; same && i < wanted.size(); ++i)
        same = m_rows.at(i).key == wanted.at(i);
    if (same)
        return;

    // The row at the top keeps its place; where it goes away, the next row
    // that stays takes its place.
    Anchor keep = anchor();
    QHash<QString, Row> old;
    for (const Row &r : m_rows)
        old.insert(r.key, r);
    QSet<QString> stays(wanted.cbegin(), wanted.cend());
    if (!keep.key.isEmpty() && !stays.contains(keep.key)) {
        // With rows A B C D, B at the top and A D wanted, the search starts at B, skips C and
        // settles on D. The old offset belonged to B and is dropped. If nothing after B stays, the
        // key is left empty and relayout() does not move the bar to any row.
        int from = 0;
        while (from < m_rows.size() && m_rows.at(from).key != keep.key)
            ++from;
        keep = {};
        for (int i = from; i < m_rows.size(); ++i)
            if (stays.contains(m_rows.at(i).key)) {
                keep.key = m_rows.at(i).key;
                break;
            }
    }
    const QString currentKey = (m_current >= 0 && m_current < m_rows.size()) ? m_rows.at(m_current).key : QString();
    int kept = 0;
    QList<Row> rows;
    rows.reserve(wanted.size());
    for (const QString &k : wanted) {
        auto it = old.find(k);
        if (it != old.end()) {
            rows << it.value();
            ++kept;
        } else {
            // -1 marks a height not yet measured; 0 is a valid height.
            rows << Row{k, -1};
        }
    }
    for (auto it = old.cbegin(); it != old.cend(); ++it)
        if (!stays.contains(it.key()))
            dropAccessible(it.key());
    // Counts only full replacements: there were rows before and not one of them stayed.
    if (kept == 0 && !m_rows.isEmpty())
        ++m_resets;
    m_rows = std::move(rows);
    // The index must match the new rows before the current row is looked up in it and before
    // relayout() leads to painting.
    m_index.clear();
    m_index.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        m_index.insert(m_rows.at(i).key, i);
    m_current = currentKey.isEmpty() ? -1 : m_index.value(currentKey, -1);
    relayout(keep);
}

// Forgets all that is kept for a key on the accessibility side. A key no reader has asked for
// yields id 0, and nothing is deleted.
void RowListView::dropAccessible(const QString &key)
{
    m_toldExpansion.remove(key);
    const int id = m_rowAccessible.take(key);
    if (id)
        QAccessible::deleteAccessibleInterface(QAccessible::Id(id));
}

void RowListView::rowsChanged(int first, int last)
{
    // The range is clamped, so a caller may pass too wide a one; with an empty list it ends up
    // reversed and nothing happens.
    first = std::max(first, 0);
    last = std::min(last, rowCount() - 1);
    if (first > last)
        return;
    const Anchor keep = anchor();
    for (int i = first; i <= last; ++i)
        m_rows[i].height = -1;
    relayout(keep);
    tellExpansion();
}

// For changes of look only: heights and positions stay as they are. Where heights may differ,
// rowsChanged() is needed.
void RowListView::repaintRows()
{
    viewport()->update();
    tellExpansion();
}

void RowListView::tellExpansion()
{
    // Only rows the reader has asked for can have changed for it.
    if (!m_delegate.expansion || m_toldExpansion.isEmpty() || !QAccessible::isActive())
        return;
    for (auto it = m_toldExpansion.begin(); it != m_toldExpansion.end(); ++it) {
        const int row = m_index.value(it.key(), -1);
        if (row < 0)
            continue;
        const int now = m_delegate.expansion(row);
        if (now == it.value())
            continue;
        // The remembered value is renewed before the event is sent, so each change is told once.
        const int before = std::exchange(it.value(), now);
        QAccessibleInterface *iface =
            QAccessible::accessibleInterface(QAccessible::Id(m_rowAccessible.value(it.key())));
        if (!iface)
            continue;
        // These bits mark which states changed, not their new values. From 0 to 1 both expanded
        // and collapsed are set; from -1 to 0 expandable and collapsed are.
        QAccessible::State changed;
        changed.expandable = (before >= 0) != (now >= 0);
        changed.expanded = (before > 0) != (now > 0);
        changed.collapsed = (before == 0) != (now == 0);
        QAccessibleStateChangeEvent event(iface, changed);
        QAccessible::updateAccessibility(&event);
    }
}

int RowListView::contentWidth() const
{
    // Kept at 1 or more, so the delegate is never asked for a height at zero or negative width.
    return std::max(1, viewport()->width() - m_margins.left() - m_margins.right());
}

int RowListView::heightOf(int row) const
{
    const int h = m_rows.at(row).height;
    return h >= 0 ? h : m_estimate;
}

// Fills in only a missing height and leaves m_top as it was, so relayout() has to follow. A
// negative answer is raised to 0, as it would otherwise read as unmeasured.
void RowListView::measure(int row)
{
    Row &r = m_rows[row];
    if (r.height >= 0)
        return;
    r.height = m_delegate.height ? std::max(0, m_delegate.height(row, contentWidth())) : m_estimate;
}

// Names the row at the top edge and how far the view has scrolled into it. With tops 0, 50, 100
// and the bar at 70, upper_bound finds 100, so the row is 1 and the offset 20. Inside the top
// margin the offset is negative. Empty while m_top does not match m_rows.
RowListView::Anchor RowListView::anchor() const
{
    if (m_rows.isEmpty() || m_top.size() != m_rows.size())
        return {};
    const int y = verticalScrollBar()->value();
    auto it = std::upper_bound(m_top.cbegin(), m_top.cend(), y);
    const int row = std::max(0, int(it - m_top.cbegin()) - 1);
    return {m_rows.at(row).key, y - m_top.at(row)};
}

// Recomputes all row positions and the scroll range from measured or estimated heights. With top
// margin 5, spacing 10 and heights 40 and 60 the tops are 5 and 55, and y ends at 125, the spacing
// after the last row included. A changed width voids all heights, as text may wrap differently.
void RowListView::relayout(const Anchor &keep)
{
    const int width = contentWidth();
    if (width != m_width) {
        m_width = width;
        for (Row &r : m_rows)
            r.height = -1;
    }
    m_top.resize(m_rows.size());
    int y = m_margins.top();
    int anchorTop = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        m_top[i] = y;
        if (anchorTop < 0 && !keep.key.isEmpty() && m_rows.at(i).key == keep.key)
            anchorTop = y;
        y += heightOf(i) + m_spacing;
    }
    m_contentHeight = y + m_margins.bottom();
    QScrollBar *bar = verticalScrollBar();
    // The bar's signals are held back while range and value are set, so scrollContentsBy() is not
    // reached; the update below repaints instead.
    const QSignalBlocker quiet(bar);
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
    // Comes after setRange(), because the bar clamps a value to the range it has at that time.
    if (anchorTop >= 0)
        bar->setValue(anchorTop + keep.offset);
    viewport()->update();
    bool unmeasured = false;
    for (const Row &r : m_rows)
        if (r.height < 0) {
            unmeasured = true;
            break;
        }
    if (unmeasured && !m_measureLater.isActive())
        m_measureLater.start();
}

// Replaces estimates in view by real heights. In a view of 200 with estimate 50 and no spacing,
// rows 0 to 3 are measured; if each turns out 20 high they fill only 80, so the second round
// measures rows 4 to 6.
void RowListView::measureVisible()
{
    if (m_rows.isEmpty())
        return;
    // Measuring may move rows; a few rounds settle what is in view.
    for (int round = 0; round < 4; ++round) {
        const int top = verticalScrollBar()->value();
        const int bottom = top + viewport()->height();
        auto it = std::upper_bound(m_top.cbegin(), m_top.cend(), top);
        bool measured = false;
        for (int i = std::max(0, int(it - m_top.cbegin()) - 1); i < m_rows.size() && m_top.at(i) < bottom; ++i) {
            if (m_rows.at(i).height < 0) {
                measure(i);
                measured = true;
            }
        }
        if (!measured)
            return;
        const Anchor keep = anchor();
        relayout(keep);
    }
}

// Measures rows until the slice is used up, then leaves the rest to the next turn so that input
// and painting get through. The clock is read before each row, so a single slow one can exceed the
// slice.
void RowListView::measureSome()
{
    QElapsedTimer clock;
    clock.start();
    // Taken before any height changes, while m_top still matches what is on screen.
    const Anchor keep = anchor();
    bool left = false;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).height >= 0)
            continue;
        if (clock.elapsed() >= kMeasureSliceMs) {
            left = true;
            break;
        }
        measure(i);
    }
    relayout(keep);
    if (left)
        m_measureLater.start();
}

QRect RowListView::rowRect(int row) const
{
    if (row < 0 || row >= rowCount() || m_top.size() != m_rows.size())
        return {};
    // In viewport coordinates: the scroll value is subtracted, so a row above the view has a
    // negative y.
    return QRect(m_margins.left(), m_top.at(row) - verticalScrollBar()->value(), contentWidth(), heightOf(row));
}

QRect RowListView::buttonRect(int row) const
{
    const QRect r = rowRect(row);
    if (r.isNull() || !m_delegate.button)
        return {};
    // The delegate receives the row's viewport rectangle and must answer in the same coordinates,
    // since presses are tested against the result.
    return m_delegate.button(row, r);
}

// With tops 0 and 60 and heights of 50, y 55 first finds row 0, but that ends at 50, so the result
// is -1 for the gap.
int RowListView::rowAt(const QPoint &pos) const
{
    if (m_rows.isEmpty() || m_top.size() != m_rows.size())
        return -1;
    const int y = pos.y() + verticalScrollBar()->value();
    auto it = std::upper_bound(m_top.cbegin(), m_top.cend(), y);
    const int row = int(it - m_top.cbegin()) - 1;
    if (row < 0 || y >= m_top.at(row) + heightOf(row))
        return -1; // above the first row or in a gap
    if (pos.x() < m_margins.left() || pos.x() >= m_margins.left() + contentWidth())
        return -1;
    return row;
}

void RowListView::scrollToRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // The row is measured first, as its bottom edge would otherwise rest on the estimate.
    measure(row);
    relayout(anchor());
    const int top = m_top.at(row);
    const int bottom = top + heightOf(row);
    QScrollBar *bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top - m_spacing);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom + m_spacing - viewport()->height());
}

void RowListView::setCurrentRow(int row)
{
    // -1 is allowed and clears the current row. An unchanged row returns here, so it is not
    // announced twice.
    if (row < -1 || row >= rowCount() || row == m_current)
        return;
    m_current = row;
    scrollToRow(row);
    viewport()->update();
    notifyFocus();
}

void RowListView::notifyFocus()
{
    if (!hasFocus() || m_current < 0 || !QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    // The event names the list and a child index; Qt gets the row's interface through
    // RowListAccessible::child().
    event.setChild(m_current);
    QAccessible::updateAccessibility(&event);
}

void RowListView::paintEvent(QPaintEvent *)
{
    // Must come before the scroll position is read, as measuring can move rows and the bar.
    measureVisible();
    QPainter p(viewport());
    if (m_rows.isEmpty() || !m_delegate.paint)
        return;
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    auto it = std::upper_bound(m_top.cbegin(), m_top.cend(), top);
    for (int i = std::max(0, int(it - m_top.cbegin()) - 1); i < m_rows.size() && m_top.at(i) < bottom; ++i) {
        RowState state;
        state.pressed = i == m_pressed && !m_pressedButton;
        state.buttonPressed = i == m_pressed && m_pressedButton;
        state.current = i == m_current && hasFocus();
        // Saved and restored around each row, so pens, clips or transforms set by the delegate do
        // not carry over to the next.
        p.save();
        m_delegate.paint(p, i, rowRect(i), state);
        p.restore();
    }
}

void RowListView::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    // A new width leads to new heights; a new height alone only adjusts the page step and range.
    relayout(anchor());
}

void RowListView::scrollContentsBy(int, int) { viewport()->update(); }

void RowListView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    const QPoint pos = e->position().toPoint();
    // A press only records the row and whether it hit the button; the tap is sent on release.
    m_pressed = rowAt(pos);
    m_pressedButton = m_pressed >= 0 && buttonRect(m_pressed).contains(pos);
    viewport()->update();
    e->accept();
}

void RowListView::mouseMoveEvent(QMouseEvent *e)
{
    // Leaving the row cancels the press for good, and coming back does not revive it.
    if (m_pressed >= 0 && rowAt(e->position().toPoint()) != m_pressed) {
        m_pressed = -1;
        viewport()->update();
    }
    e->accept();
}

void RowListView::mouseReleaseEvent(QMouseEvent *e)
{
    const int row = m_pressed;
    const bool onButton = m_pressedButton;
    // Cleared before the signals are sent, so a handler that changes the list finds no press
    // pending.
    m_pressed = -1;
    m_pressedButton = false;
    viewport()->update();
    if (e->button() != Qt::LeftButton || row < 0)
        return;
    const QPoint pos = e->position().toPoint();
    // The release must hit the same row, and for a button press the button itself; sliding off the
    // button does not turn into a tap on the row.
    if (rowAt(pos) != row || (onButton && !buttonRect(row).contains(pos)))
        return;
    if (onButton)
        emit buttonTapped(row);
    else
        emit rowTapped(row);
}

void RowListView::keyPressEvent(QKeyEvent *e)
{
    const int n = rowCount();
    if (n == 0) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    // Pages by the estimate, not by real heights: a view of 400 with estimate 40 and spacing 10
    // moves 8 rows, and at least 1.
    const int pageRows = std::max(1, viewport()->height() / std::max(1, m_estimate + m_spacing));
    switch (e->key()) {
    case Qt::Key_Down:
        // With no current row (-1) the first Down selects row 0, and Up does the same through its
        // lower bound.
        setCurrentRow(std::min(n - 1, m_current + 1));
        break;
    case Qt::Key_Up:
        setCurrentRow(std::max(0, m_current - 1));
        break;
    case Qt::Key_Home:
        setCurrentRow(0);
        break;
    case Qt::Key_End:
        setCurrentRow(n - 1);
        break;
    case Qt::Key_PageDown:
        setCurrentRow(std::min(n - 1, std::max(0, m_current) + pageRows));
        break;
    case Qt::Key_PageUp:
        setCurrentRow(std::max(0, m_current - pageRows));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_current >= 0)
            emit rowTapped(m_current);
        break;
    case Qt::Key_Right:
    case Qt::Key_Plus:
        // A row without a button swallows the key without effect.
        if (m_current >= 0 && !buttonRect(m_current).isEmpty())
            emit buttonTapped(m_current);
        break;
    default:
        // Other keys go to the base class, and the return skips accept() so that its decision on
        // the event stands.
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    e->accept();
}

void RowListView::focusInEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusInEvent(e);
    if (m_current < 0 && rowCount() > 0) {
        // The first row in view takes the keyboard.
        const Anchor top = anchor();
        // Sets m_current directly instead of through setCurrentRow(), which would scroll the list
        // and announce the row a second time.
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows.at(i).key == top.key)
                m_current = i;
    }
    viewport()->update();
    notifyFocus();
}

void RowListView::focusOutEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusOutEvent(e);
    // The current row is highlighted only while the list has focus, so losing it needs a repaint.
    viewport()->update();
}
