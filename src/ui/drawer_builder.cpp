/*
 * Rebuilds a column of widgets from a declaration while reusing those that are already there.
 * Between begin() and finish(), place() and the spacing calls only record items in m_pass;
 * finish() then refills the layout, removes entries that were not declared again and repairs the
 * keyboard focus. The recorded widgets become m_entries, against which the next pass is matched.
 */
#include "ui/drawer_builder.h"

#include <QApplication>
#include <QBoxLayout>

namespace {

bool holds(const QWidget *scope, const QWidget *w) { return scope && w && (scope == w || scope->isAncestorOf(w)); }

bool takesFocus(const QWidget *w)
{
    // Tests isHidden() rather than isVisible(), so a control still counts while the column around
    // it is not on screen.
    return !w->isHidden() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The first control of the entry that takes the keyboard, if any.
QWidget *focusTarget(QWidget *entry)
{
    if (takesFocus(entry))
        return entry;
    const QList<QWidget *> inside = entry->findChildren<QWidget *>();
    for (QWidget *w : inside) {
        bool shown = true;
        // A control inside a hidden group is not hidden itself, so its parents up to the entry are
        // checked too.
        for (QWidget *p = w; p && p != entry; p = p->parentWidget())
            shown = shown && !p->isHidden();
        if (shown && takesFocus(w))
            return w;
    }
    return nullptr;
}

} // namespace

// The layout must already be installed on a widget, because that widget becomes the parent and
// of() later finds the builder among its direct children.
DrawerBuilder::DrawerBuilder(QBoxLayout *layout) : QObject(layout->parentWidget()), m_layout(layout) {}

DrawerBuilder *DrawerBuilder::of(QWidget *column, const std::function<QBoxLayout *(QWidget *)> &makeLayout)
{
    if (auto *b = column->findChild<DrawerBuilder *>(QString(), Qt::FindDirectChildrenOnly))
        return b;
    return new DrawerBuilder(makeLayout(column));
}

void DrawerBuilder::begin()
{
    m_pass.clear();
    m_open = true;
}

QWidget *DrawerBuilder::place(const QString &name, const std::function<QWidget *()> &make, int stretch,
                              Qt::Alignment alignment)
{
    // The rank of this name in the pass picks the entry of the same rank.
    qsizetype rank = 0;
    // Counts the same name earlier in this pass. For a second "line" the rank is 1, so the search
    // below skips the first old "line" and takes the second.
    for (const Item &i : std::as_const(m_pass))
        rank += i.widget && i.widget->objectName() == name;
    QWidget *found = nullptr;
    for (const QPointer<QWidget> &w : std::as_const(m_entries)) {
        // The rank drops only on a name match, since && stops before it otherwise; destroyed
        // entries are skipped.
        if (w && w->objectName() == name && rank-- == 0) {
            found = w;
            break;
        }
    }
    if (!found) {
        found = make();
        found->setObjectName(name);
    }
    m_pass.push_back({found, -1, stretch, alignment});
    return found;
}

void DrawerBuilder::addSpacing(int size) { m_pass.push_back({nullptr, size, -1, {}}); }

void DrawerBuilder::addStretch(int stretch) { m_pass.push_back({nullptr, -1, stretch, {}}); }

void DrawerBuilder::restyle(QWidget *w, const QString &sheet)
{
    if (w && w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}

void DrawerBuilder::finish()
{
    // Without a begin() the empty pass would remove every entry.
    if (!m_open)
        return;
    m_open = false;
    QList<QPointer<QWidget>> kept;
    for (const Item &i : std::as_const(m_pass))
        if (i.widget)
            kept << i.widget;

    // Where the keyboard goes when its entry is left out.
    QWidget *focused = QApplication::focusWidget();
    QWidget *neighbour = nullptr;
    const auto at = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                 [focused](const QPointer<QWidget> &w) { return holds(w, focused); });
    if (at != m_entries.cend() && !kept.contains(*at)) {
        const qsizetype from = at - m_entries.cbegin();
        QList<QWidget *> order;
        // Entries after the lost one are tried first, then those before it, nearest first. With
        // entry 2 of 0 to 4 gone, the order is 3, 4, 1, 0.
        for (qsizetype i = from + 1; i < m_entries.size(); ++i)
            order << m_entries.at(i);
        for (qsizetype i = from - 1; i >= 0; --i)
            order << m_entries.at(i);
        for (QWidget *w : std::as_const(order)) {
            if (!w || !kept.contains(w))
                continue;
            if ((neighbour = focusTarget(w)))
                break;
        }
    }

    // The layout anew in the declared order; the widgets kept stay where they are.
    while (QLayoutItem *item = m_layout->takeAt(0))
        delete item;
    for (const Item &i : std::as_const(m_pass)) {
        if (i.widget)
            m_layout->addWidget(i.widget, i.stretch, i.alignment);
        else if (i.spacing >= 0)
            m_layout->addSpacing(i.spacing);
        else
            m_layout->addStretch(i.stretch);
    }
    for (const QPointer<QWidget> &w : std::as_const(m_entries)) {
        if (w && !kept.contains(w)) {
            // Later: the change may come from a control inside it.
            w->hide();
            w->deleteLater();
        }
    }
    m_entries = kept;
    m_pass.clear();
    // Last, because hiding the focused entry above may let Qt move the focus elsewhere.
    if (neighbour)
        neighbour->setFocus(Qt::OtherFocusReason);
}

QStringList DrawerBuilder::names() const
{
    QStringList out;
    for (const QPointer<QWidget> &w : m_entries)
        if (w)
            out << w->objectName();
    return out;
}
