#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

#include "models/element_widget_factory.h"

// Puts the list's sheet into the widget at the box and shows it, with the
// widget repainted once as a whole when it is already on screen. For a list
// that lives and dies with that widget (a container's page or panel).
void placeSheet(QWidget *parent, WidgetList &list, const QRect &box);

// A plain area that shows one widget list: it holds the list's sheet while it
// shows it and parks it again when another list is set or the host goes away,
// so the widgets outlive the page. A sheet of many widgets comes in over two
// turns of the event loop (the list before it shown until then), with those
// in view (and a few more) shown; the others show over the next turns, a
// bounded slice a turn.
class WidgetListHost final : public QWidget {
    Q_OBJECT
public:
    explicit WidgetListHost(QWidget *parent = nullptr);
    ~WidgetListHost() override;

    // Shows the list (nothing for null); the previous list's widgets are handed back.
    void setList(WidgetListPtr list);
    WidgetListPtr list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void park(const WidgetListPtr &list);
    void parkLater(WidgetListPtr list);
    void release();
    void holdBack();
    void nextTurn();
    void showHeldBack();
    void showAllHeldBack();

    WidgetListPtr m_list;
    WidgetListPtr m_leaving; // shown until m_list's sheet comes in
    WidgetListPtr m_hidden;  // hidden, still here until the next turn
    QTimer m_hiddenTurn;
    int m_coming = 0;                          // turns before m_list's sheet shows
    std::vector<QPointer<QWidget>> m_heldBack; // hidden while the sheet came in, in the order they show
    size_t m_nextShown = 0;
    QTimer m_nextTurn;
};
