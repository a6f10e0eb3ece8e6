#include "form_widgets/widget_list.h"

#include <QCoreApplication>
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

WidgetListHost::WidgetListHost(QWidget *parent) : QWidget(parent) {}

WidgetListHost::~WidgetListHost() { release(); }

void WidgetListHost::release()
{
    if (!m_list)
        return;
    QWidget *sheet = m_list->sheet();
    // A list that goes away with the host takes its sheet along where it is:
    // taking it out first would walk the window's focus chain once per sheet.
    if (m_list.use_count() > 1 && sheet->parentWidget() == this) {
        sheet->hide();
        sheet->setParent(nullptr);
    }
    m_list.reset();
}

void WidgetListHost::setList(WidgetListPtr list)
{
    if (list == m_list)
        return;
    release();
    m_list = std::move(list);
    if (!m_list)
        return;
    placeSheet(this, *m_list, rect());
}

void WidgetListHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_list && m_list->sheet()->parentWidget() == this)
        m_list->sheet()->setGeometry(rect());
}
