/*
 * Shows a row of tabs over a stack of pages and brings a page's widgets in only when it is first
 * chosen. rebuild() works out the box, the tabs and the page area, then leaves the rest to
 * showCurrent(), which marks the chosen tab, shows its sheet and scrolls the tab into sight.
 * Clicks and keys on a tab come back through setCurrentPage() or stepTab(). Pages are known by
 * their position in m_pages, not by their place among the visible tabs, so m_tabPages links the
 * two.
 */
#include "form_widgets/tabbed_pages_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "models/app_context.h"
#include "data_parsers/logger.h"
#include "form_widgets/element_style.h"
#include "models/theme_model.h"
#include "ui/accessibility.h"

using namespace element_style;

namespace {
constexpr int kTabPadding = 16;
constexpr int kIndicator = 2;
} // namespace

// One tab: its caption as plain text ("&" shown as it is), underlined while chosen.
class TabbedPagesWidget::Tab final : public QWidget, public accessibility::Control {
public:
    Tab(TabbedPagesWidget *owner, QWidget *row, int page) : QWidget(row), m_owner(owner), m_page(page)
    {
        setFocusPolicy(Qt::TabFocus);
        setFixedHeight(kTabBarHeight);
        accessibility::setRole(this, QAccessible::PageTab);
        accessibility::setState(this, accessibility::Selectable);
    }

    int page() const { return m_page; }
    void setLook(const QString &caption, const QFont &font, const QColor &colour, const QColor &indicator)
    {
        m_caption = caption;
        m_font = font;
        m_colour = colour;
        m_indicator = indicator;
        setAccessibleName(caption);
        // The advance is rounded up so the caption is not cut: 50.3 becomes 51, plus 16 on either
        // side makes 83.
        setFixedWidth(qCeil(textAdvance(font, caption)) + 2 * kTabPadding);
        update();
    }
    void setChosen(bool on)
    {
        if (m_chosen == on)
            return;
        m_chosen = on;
        accessibility::setState(this, accessibility::Selectable | (on ? accessibility::Selected : 0u));
        update();
    }
    QString caption() const { return m_caption; }
    QFont captionFont() const { return m_font; }
    QColor captionColor() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor colour = m_colour;
        // Tabs that are not chosen are drawn at 70 percent of their colour's opacity.
        if (!m_chosen)
            colour.setAlphaF(colour.alphaF() * 0.7f);
        p.setFont(m_font);
        p.setPen(colour);
        p.drawText(QRectF(rect()), Qt::AlignCenter, m_caption);
        if (m_chosen)
            p.fillRect(QRect(0, height() - kIndicator, width(), kIndicator), m_indicator);
        if (hasFocus()) {
            QColor focus = m_indicator;
            focus.setAlphaF(0.15f);
            p.fillRect(rect(), focus);
        }
    }
    // The tab takes the press of its own tap, so a panel around it arms no long press.
    void mousePressEvent(QMouseEvent *e) override
    {
        m_pressed = e->button() == Qt::LeftButton;
        if (!m_pressed)
            e->ignore();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A release whose press was not taken is passed on too, so whatever got the press also
        // gets its end.
        if (!m_pressed) {
            e->ignore();
            return;
        }
        m_pressed = false;
        // Letting go outside the tab cancels the choice.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            choose();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // The keypad modifier is masked out because some platforms, such as macOS, set it on plain
        // arrow keys. Arrows with another modifier go on to QWidget.
        if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            choose();
        else if ((e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) &&
                 (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            m_owner->stepTab(this, e->key() == Qt::Key_Right ? 1 : -1);
        else
            QWidget::keyPressEvent(e);
    }

private:
    bool m_pressed = false;
    void choose() { m_owner->setCurrentPage(m_page); }

    TabbedPagesWidget *m_owner;
    int m_page;
    QString m_caption;
    QFont m_font;
    QColor m_colour;
    QColor m_indicator;
    bool m_chosen = false;
};

// m_placed takes its size from m_pages, which already holds the moved list because it is declared
// earlier in the class. Keep that order, else the flags do not match the pages.
TabbedPagesWidget::TabbedPagesWidget(AppContext *context, const FTabbedPages &element, double formWidth,
                                     QList<WidgetListPtr> pages, QWidget *parent)
    : QWidget(parent), m_element(element), m_core(this, context, formWidth), m_pages(std::move(pages)),
      m_row(new QWidget(this)), m_placed(m_pages.size(), false)
{
    setObjectName(QStringLiteral("tabbedPages"));
    // A plain widget, not a scroll view: a form may hold hundreds of these.
    m_row->setObjectName(QStringLiteral("tabRow"));
    // The tabs are read as one list of page tabs, the chosen one selected.
    accessibility::setRole(m_row, QAccessible::PageTabList);
    // The page read as a whole: nothing of the form model.
    m_core.start([this] { rebuild(); }, [] { return 0; });
}

QList<QWidget *> TabbedPagesWidget::tabs() const
{
    QList<QWidget *> out;
    for (Tab *t : m_tabs)
        out.append(t);
    return out;
}

void TabbedPagesWidget::rebuild()
{
    m_box = m_core.anchoredBox(m_element.anchors, m_element.left, m_element.top, m_element.width, m_element.height);
    if (!m_core.setShown(m_element.visible)) {
        setGeometry(QRect(m_box.topLeft().toPoint(), QSize(0, 0)));
        m_row->hide();
        // With this off, showCurrent() hides the sheets already placed and brings in no new one.
        // m_current is not touched, so the choice is still there when the element shows again.
        m_pagesShown = false;
        showCurrent();
        return;
    }
    setGeometry(m_box.toRect());

    // Every caption size has to be a number, else the element stays empty.
    bool built = true;
    // m_built still holds the previous result inside this loop, so wrong sizes are logged when the
    // element turns from built to not built and not again on each later rebuild.
    for (const FTabPagePanel &page : m_element.tabPagePanel) {
        if (!number(page.fontSize)) {
            if (m_built)
                logger().e(
                    QStringLiteral("Страницы: неверный размер шрифта \"%1\" у \"%2\"").arg(page.fontSize, page.text));
            built = false;
        }
    }
    m_built = built;
    m_row->setVisible(built);
    m_pagesShown = built;
    if (!built) {
        showCurrent();
        return;
    }

    AppContext *context = m_core.context();
    const ThemeModel *theme = context ? &context->theme() : nullptr;
    const bool standard = !theme || isStandard(*theme);
    const QColor indicator = theme ? theme->primarySwatch().base : QColor(Qt::blue);

    QList<int> visible;
    // The element's pages and the widget lists may differ in number; only positions present in
    // both get a tab.
    for (int i = 0; i < m_element.tabPagePanel.size() && i < m_pages.size(); ++i) {
        if (m_element.tabPagePanel.at(i).visible == u"1")
            visible.append(i);
    }
    m_visibleCount = int(visible.size());
    // Tabs are made anew only when the set of visible pages changes; otherwise they are kept, and
    // with them the keyboard focus, and just get a new look below.
    if (visible != m_tabPages) {
        qDeleteAll(m_tabs);
        m_tabs.clear();
        for (int page : visible) {
            auto *tab = new Tab(this, m_row, page);
            tab->setObjectName(QStringLiteral("tab%1").arg(page));
            m_tabs.append(tab);
        }
        m_tabPages = visible;
    }
    int x = 0;
    for (Tab *tab : m_tabs) {
        const FTabPagePanel &page = m_element.tabPagePanel.at(tab->page());
        // Captions are set 4 larger than the element's size: 12 gives 16.
        const QFont font = elementFont(this->font(), page.fontStyle, numberOr(page.fontSize, 12) + 4);
        const QColor colour = standard ? ownColor(page.fontColor).value_or(QColor(Qt::black)) : theme->textColor();
        tab->setLook(page.text, font, colour, indicator);
        tab->move(x, 0);
        tab->show();
        // Each tab starts where the last one ends: widths of 83 and 60 put them at 0 and 83 and
        // make the row 143 wide.
        x += tab->width();
    }
    m_row->resize(x, kTabBarHeight);
    m_barWidth = int(m_box.width());
    // The page gets what the bar leaves: a box 300 high gives 254, and one lower than the bar
    // gives 0.
    m_pageBox = QRect(0, kTabBarHeight, int(m_box.width()), qMax(0, int(m_box.height()) - kTabBarHeight));
    for (int i = 0; i < m_pages.size(); ++i) {
        if (QWidget *sheet = placedSheet(i))
            sheet->setGeometry(m_pageBox);
    }
    // The old offset is limited again, as the row or the box may have become narrower. This has to
    // follow the row's resize and m_barWidth, which the limit is computed from.
    scrollBarTo(m_barOffset);

    // The choice stays while its page is shown; else the first visible page.
    if (!m_tabPages.contains(m_current))
        m_current = m_tabPages.isEmpty() ? -1 : m_tabPages.first();
    showCurrent();
}

void TabbedPagesWidget::setCurrentPage(int page)
{
    // A page without a tab is ignored and the present choice stays.
    if (!m_tabPages.contains(page))
        return;
    m_current = page;
    showCurrent();
}

void TabbedPagesWidget::stepTab(QWidget *from, int step)
{
    // A widget that is not among the present tabs is not found and nothing changes.
    const qsizetype at = m_tabs.indexOf(static_cast<Tab *>(from));
    if (at < 0)
        return;
    const qsizetype to = at + step;
    // The arrows stop at the ends, as a tab bar's do.
    if (to < 0 || to >= m_tabs.size())
        return;
    Tab *tab = m_tabs.at(to);
    setCurrentPage(tab->page());
    // The focus moves along with the choice, so the next arrow key steps from the new tab.
    tab->setFocus(Qt::OtherFocusReason);
}

void TabbedPagesWidget::showCurrent()
{
    for (Tab *tab : m_tabs)
        tab->setChosen(tab->page() == m_current);
    for (int i = 0; i < m_pages.size(); ++i) {
        const bool shown = m_pagesShown && i == m_current;
        // Null here means not placed yet. A page that was never chosen is skipped, and a placed
        // one is only shown or hidden from then on.
        QWidget *sheet = placedSheet(i);
        // A page's widgets are made and come in the first time it shows.
        if (shown && !sheet) {
            placeSheet(this, *m_pages.at(i), m_pageBox);
            m_placed[i] = true;
        } else if (sheet) {
            sheet->setVisible(shown);
        }
    }
    // With 200 visible and offset 0, a tab at 180 that is 83 wide ends at 263, so the row scrolls
    // to 63.
    for (Tab *tab : m_tabs) {
        if (tab->page() != m_current)
            continue;
        // The chosen tab is brought into sight.
        if (tab->x() < m_barOffset)
            scrollBarTo(tab->x());
        else if (tab->x() + tab->width() > m_barOffset + m_barWidth)
            scrollBarTo(tab->x() + tab->width() - m_barWidth);
    }
}

QWidget *TabbedPagesWidget::placedSheet(int page) const
{
    // The flag is tested before sheet() is called, so asking about a page that is not placed does
    // not touch its widget list.
    return page >= 0 && page < m_placed.size() && m_placed.at(page) ? m_pages.at(page)->sheet() : nullptr;
}

QWidget *TabbedPagesWidget::currentPageWidget() const { return placedSheet(m_current); }

int TabbedPagesWidget::tabBarOverflow() const { return qMax(0, m_row->width() - m_barWidth); }

void TabbedPagesWidget::scrollBarTo(int offset)
{
    // The offset stays between 0 and the overflow, so callers may pass values beyond either end; a
    // row that fits is put back at 0.
    m_barOffset = qBound(0, offset, tabBarOverflow());
    m_row->move(-m_barOffset, 0);
}

void TabbedPagesWidget::wheelEvent(QWheelEvent *event)
{
    // The tab bar scrolls sideways with the wheel's either direction; the
    // page below leaves the wheel to what holds the element.
    const QPoint delta = event->angleDelta();
    // Sideways movement wins when there is some. A usual wheel notch of 120 moves the row by 60
    // pixels, towards its start when the value is positive.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    if (event->position().y() >= kTabBarHeight || tabBarOverflow() == 0) {
        event->ignore();
        return;
    }
    scrollBarTo(m_barOffset - step / 2);
}

bool TabbedPagesWidget::event(QEvent *event)
{
    m_core.widgetEvent(event);
    return QWidget::event(event);
}
