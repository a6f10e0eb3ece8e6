#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

#include "form_widgets/element_core.h"
#include "json_models/form_elements/form_category_panel_group.h"
#include "models/element_widget_factory.h"

class AppContext;
class QScrollBar;

// One "TCategoryPanelGroup": a scrolling column of cards, one per category
// panel, each titled with the panel's "Caption" and opening (200 ms) onto a
// box of the panel's "Height" that holds the panel's elements. Cards open
// and close one by one, and stay so across rebuilds.
class CategoryPanelWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleHeight = 56;
    static constexpr int kGap = 10;
    static constexpr int kEndGap = 20;
    static constexpr int kOpenGap = 6;
    static constexpr int kAnimationMs = 200;

    CategoryPanelWidget(AppContext *context, const FCategoryPanelGroup &element, double formWidth,
                        QList<WidgetListPtr> panels, QWidget *parent = nullptr);

    const FCategoryPanelGroup &element() const { return m_element; }
    double formWidth() const { return m_core.formWidth(); }
    const QList<WidgetListPtr> &panels() const { return m_panels; }

    // What the last build computed (read by tests).
    QRectF box() const { return m_box; }
    bool isShown() const { return m_core.isShown(); }
    bool isBuilt() const { return m_built; }
    // The column's scroll bar, made once the column outgrows the box and
    // shown while it does; the column moves up by its value.
    QScrollBar *scrollBar() const { return m_bar; }
    // The card of each panel, in order; and the column's height now.
    QList<QWidget *> cards() const;
    int columnHeight() const;
    bool isOpen(int panel) const;
    // Opens or closes one card, as a tap on its title does.
    void toggle(int panel);

    void rebuild();

protected:
    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    class Card;
    void relayout();
    void setColumnShown(bool shown);
    void moveColumn();
    // Scrolls the least that shows the widget of the column with a margin, as
    // a scroll view does for the widget that takes the focus.
    void ensureVisible(QWidget *widget);

    FCategoryPanelGroup m_element;
    ElementCore m_core;
    QList<WidgetListPtr> m_panels;
    QScrollBar *m_bar = nullptr;
    QList<Card *> m_cards; // the column, moved up by the bar's value
    int m_columnHeight = 0;
    bool m_columnShown = true;

    QRectF m_box;
    bool m_built = true;
};
