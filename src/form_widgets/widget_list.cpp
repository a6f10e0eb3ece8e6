#include "form_widgets/widget_list.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace {
// setUpdatesEnabled(true) without the repaint request it makes for every
// widget of the tree.
void enableUpdatesQuietly(QWidget *widget)
{
    widget->setAttribute(Qt::WA_UpdatesDisabled, false);
    for (QObject *child : widget->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && !w->isWindow() && !w->testAttribute(Qt::WA_ForceUpdatesDisabled))
            enableUpdatesQuietly(w);
    }
}
// A sheet of up to this many widgets comes in whole; of a bigger one, at most
// this many of those in view show at once.
constexpr qsizetype kShownAtOnce = 400;
// Widgets shown between two looks at the clock, and the time one turn of the
// event loop spends showing them.
constexpr int kShowSlice = 32;
constexpr qint64 kShowStepMs = 15;
} // namespace

void placeSheet(QWidget *parent, WidgetList &list, const QRect &box)
{
    QWidget *sheet = list.sheet();
    // Each shown widget that asks to be repainted becomes one entry of Qt's
    // repaint manager, which walks all of the widget's later siblings for it
    // (widgets outside the window included): a sheet of thousands of widgets,
    // each shown and built as it comes in, would cost the square of their
    // number. So the sheet comes in with updates off, the widgets' own
    // requests are dropped, and the parent is repainted once, as a whole.
    const bool quiet = parent->isVisible() && parent->updatesEnabled();
    if (quiet)
        parent->setUpdatesEnabled(false);
    if (sheet->parentWidget() != parent)
        sheet->setParent(parent);
    sheet->setGeometry(box);
    sheet->show();
    if (quiet) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        parent->setAttribute(Qt::WA_ForceUpdatesDisabled, false);
        enableUpdatesQuietly(parent);
        parent->update();
    }
}

WidgetListHost::WidgetListHost(QWidget *parent) : QWidget(parent)
{
    m_nextTurn.setSingleShot(true);
    m_nextTurn.setInterval(0);
    connect(&m_nextTurn, &QTimer::timeout, this, &WidgetListHost::nextTurn);
    m_hiddenTurn.setSingleShot(true);
    m_hiddenTurn.setInterval(0);
    connect(&m_hiddenTurn, &QTimer::timeout, this, [this] {
        park(m_hidden);
        m_hidden.reset();
    });
}

WidgetListHost::~WidgetListHost() { release(); }

void WidgetListHost::park(const WidgetListPtr &list)
{
    // A list that goes away with the host takes its sheet along where it is:
    // taking it out first would walk the window's focus chain once per sheet.
    if (list && list.use_count() > 1 && list->sheet()->parentWidget() == this) {
        list->sheet()->hide();
        list->sheet()->setParent(nullptr);
    }
}

void WidgetListHost::parkLater(WidgetListPtr list)
{
    // Hiding and unparenting a sheet of many widgets each take a good part of
    // a UI step: it is hidden now and taken out on the next turn (or deleted
    // there, hidden, when nothing else holds it).
    if (!list || list->sheet()->parentWidget() != this || list->sheet()->children().size() <= kShownAtOnce) {
        park(list);
        return;
    }
    list->sheet()->hide();
    m_hidden = std::move(list);
    m_hiddenTurn.start();
}

void WidgetListHost::release()
{
    m_nextTurn.stop();
    m_hiddenTurn.stop();
    park(m_hidden);
    m_hidden.reset();
    m_coming = 0;
    park(m_leaving);
    m_leaving.reset();
    park(m_list);
    // A list that lives on shows all of its widgets wherever it goes next.
    if (m_list && m_list.use_count() > 1)
        showAllHeldBack();
    m_heldBack.clear();
    m_list.reset();
}

void WidgetListHost::holdBack()
{
    m_heldBack.clear();
    m_nextShown = 0;
    if (!isVisible() || !updatesEnabled())
        return;
    QWidget *sheet = m_list->sheet();
    const QObjectList &children = sheet->children();
    if (children.size() <= kShownAtOnce)
        return;
    // Showing a widget costs the same whether or not it is in view: those in
    // view (and a view's height around it) show now, the others later, those
    // near the view first. No element widget hides itself, so every widget
    // hidden here is shown again.
    const QRect seen = visibleRegion().boundingRect();
    const QRect near = seen.adjusted(0, -seen.height(), 0, seen.height());
    std::vector<QPointer<QWidget>> later;
    later.reserve(size_t(children.size()));
    m_heldBack.reserve(size_t(children.size()));
    qsizetype shown = 0;
    for (QObject *child : children) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow() || w->isHidden())
            continue;
        const bool inView = w->geometry().intersects(near);
        if (inView && shown < kShownAtOnce) {
            ++shown;
            continue;
        }
        w->hide();
        (inView ? m_heldBack : later).emplace_back(w);
    }
    m_heldBack.insert(m_heldBack.end(), later.begin(), later.end());
}

void WidgetListHost::nextTurn()
{
    if (m_coming == 0) {
        showHeldBack();
        return;
    }
    QWidget *sheet = m_list->sheet();
    if (sheet->parentWidget() != (m_coming == 2 ? nullptr : this)) {
        // Taken by another host meanwhile.
        m_coming = 0;
        park(m_leaving);
        m_leaving.reset();
        showAllHeldBack();
        m_heldBack.clear();
        return;
    }
    if (m_coming == 2) {
        sheet->setParent(this);
        sheet->setGeometry(rect());
        m_coming = 1;
    } else {
        m_coming = 0;
        park(m_leaving);
        m_leaving.reset();
        placeSheet(this, *m_list, rect());
    }
    m_nextTurn.start();
}

void WidgetListHost::showHeldBack()
{
    QWidget *sheet = m_list ? m_list->sheet() : nullptr;
    if (!sheet || sheet->parentWidget() != this) {
        showAllHeldBack();
        m_heldBack.clear();
        return;
    }
    // Each widget comes in with updates off, as the sheet did (see
    // placeSheet), and the sheet repaints the slice's box once.
    QElapsedTimer step;
    step.start();
    std::vector<QWidget *> shown;
    QRect box;
    while (m_nextShown < m_heldBack.size() && step.elapsed() < kShowStepMs) {
        for (int i = 0; i < kShowSlice && m_nextShown < m_heldBack.size(); ++i) {
            QWidget *w = m_heldBack[m_nextShown++];
            if (!w || w->parentWidget() != sheet)
                continue;
            w->setUpdatesEnabled(false);
            w->show();
            shown.push_back(w);
            box |= w->geometry();
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    for (QWidget *w : shown) {
        w->setAttribute(Qt::WA_ForceUpdatesDisabled, false);
        enableUpdatesQuietly(w);
    }
    sheet->update(box);
    if (m_nextShown < m_heldBack.size())
        m_nextTurn.start();
    else
        m_heldBack.clear();
}

void WidgetListHost::showAllHeldBack()
{
    m_nextTurn.stop();
    for (; m_nextShown < m_heldBack.size(); ++m_nextShown)
        if (QWidget *w = m_heldBack[m_nextShown])
            w->show();
}

void WidgetListHost::setList(WidgetListPtr list)
{
    if (list == m_list)
        return;
    // The list on screen stays there until a big list's sheet is in.
    const bool settled = m_coming == 0 && m_heldBack.empty();
    WidgetListPtr onScreen;
    if (settled)
        onScreen = std::exchange(m_list, {});
    release();
    m_list = std::move(list);
    if (m_list)
        holdBack();
    if (!m_list || m_heldBack.empty() || !settled) {
        parkLater(std::move(onScreen));
        if (!m_list)
            return;
        placeSheet(this, *m_list, rect());
        if (!m_heldBack.empty())
            m_nextTurn.start();
        return;
    }
    // Taking in a sheet of many widgets costs its parenting (each widget's
    // palette resolved again) and its showing: the sheet comes in hidden on
    // the next turn and shows on the one after, with the list before it
    // shown until then.
    m_leaving = std::move(onScreen);
    m_list->sheet()->hide();
    m_coming = 2;
    m_nextTurn.start();
}

void WidgetListHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_list && m_list->sheet()->parentWidget() == this)
        m_list->sheet()->setGeometry(rect());
}
