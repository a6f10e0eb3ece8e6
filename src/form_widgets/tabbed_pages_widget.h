#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QWidget>

#include "form_widgets/element_core.h"
#include "form_widgets/widget_list.h"
#include "json_models/form_elements/form_tabbed_pages.h"
#include "models/element_widget_factory.h"

class AppContext;

// One "TTabbedPages": a row of tabs, scrolling sideways when it is wider
// than the box, over a page area; one tab and one page for each tab page
// whose "Visible" is "1", in "Index" order. The chosen page survives rebuilds.
class TabbedPagesWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabBarHeight = 46;

    TabbedPagesWidget(AppContext *context, const FTabbedPages &element, double formWidth, QList<WidgetListPtr> pages,
                      QWidget *parent = nullptr);

    const FTabbedPages &element() const { return m_element; }
    double formWidth() const { return m_core.formWidth(); }
    const QList<WidgetListPtr> &pages() const { return m_pages; }

    // What the last build computed (read by tests).
    QRectF box() const { return m_box; }
    bool isShown() const { return m_core.isShown(); }
    bool isBuilt() const { return m_built; }
    int visibleCount() const { return m_visibleCount; }
    // The tab page (position in pages()) of each tab, in tab order.
    QList<int> tabPages() const { return m_tabPages; }
    // The tab page shown, -1 for none.
    int currentPage() const { return m_current; }
    // Chooses the tab of a tab page.
    void setCurrentPage(int page);
    // Left and Right on a tab: chooses and focuses the tab beside it.
    void stepTab(QWidget *from, int step);
    QList<QWidget *> tabs() const;
    // The strip of kTabBarHeight at the element's top that the row of tabs
    // scrolls in: the element itself, which cuts the row to its box.
    QWidget *tabBar() const { return const_cast<TabbedPagesWidget *>(this); }
    // How far the row of tabs is scrolled sideways, and how far it can be.
    int tabBarOffset() const { return m_barOffset; }
    int tabBarOverflow() const;
    // The area that holds the widgets of the page shown, null for none.
    QWidget *currentPageWidget() const;

    void rebuild();

protected:
    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    class Tab;
    void showCurrent();
    void scrollBarTo(int offset);
    // The page's sheet once it has come into the box, else null.
    QWidget *placedSheet(int page) const;

    FTabbedPages m_element;
    ElementCore m_core;
    QList<WidgetListPtr> m_pages;
    QWidget *m_row; // the tabs side by side, moved left by the offset
    int m_barWidth = 0;
    int m_barOffset = 0;
    QList<Tab *> m_tabs; // in tab order
    // A page's sheet comes into the box below the bar the first time the page
    // shows; the pages share the box, one shown while m_pagesShown.
    QRect m_pageBox;
    QList<bool> m_placed;
    bool m_pagesShown = true;

    QRectF m_box;
    bool m_built = true;
    int m_visibleCount = 0;
    QList<int> m_tabPages;
    int m_current = -1;
};
