#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class AppContext;
struct FShape;
struct FLabel;
struct FImage;
struct FSectionCheckBox;
struct FRadioButton;
struct FSectionEditor;
struct FSectionPanel;
struct FTabbedPages;
struct FCategoryPanelGroup;
struct FGradientPanel;
struct FMemo;
struct FButton;
struct PopupMenu;

// An ordered list of laid-out element widgets, in paint order (a later widget
// is drawn over an earlier one). The list owns its widgets: they live on one
// sheet of the list's own, a page borrows the whole sheet with WidgetListHost
// while it shows them, and they go away with the list. A section's cache entry
// and FormSections::sectionWidgets hold the same list object, so a page that is
// closed leaves the widgets to the cache. Moving one sheet instead of each
// widget keeps a page of thousands of elements quick to show and to leave.
class WidgetList final {
public:
    WidgetList() = default;
    ~WidgetList();
    WidgetList(const WidgetList &) = delete;
    WidgetList &operator=(const WidgetList &) = delete;

    void append(QWidget *widget);
    int size() const
    {
        make();
        return int(m_widgets.size());
    }
    bool isEmpty() const
    {
        make();
        return m_widgets.empty();
    }
    // Null when the widget was deleted from outside.
    QWidget *at(int i) const
    {
        make();
        return m_widgets[size_t(i)].data();
    }
    QList<QWidget *> widgets() const;

    // Widgets made on the list's first use instead of now: the maker appends
    // them when anything first reads the list or its sheet.
    void setMaker(std::function<void(WidgetList &)> maker) { m_maker = std::move(maker); }
    bool isMade() const { return !m_maker; }

    // The widget that holds the list's widgets; parked (without a parent and
    // never shown on its own) while no page shows it.
    QWidget *sheet();
    // Whether the widget is a parked sheet: element widgets on one measure
    // themselves against the application's window.
    static bool isParkedSheet(const QWidget *widget);

private:
    void make() const;

    std::vector<QPointer<QWidget>> m_widgets;
    QPointer<QWidget> m_sheet;
    mutable std::function<void(WidgetList &)> m_maker;
};

using WidgetListPtr = std::shared_ptr<WidgetList>;

inline WidgetListPtr newWidgetList() { return std::make_shared<WidgetList>(); }

// Makes the element widgets that the layout lays out, one function per kind.
// A function returns the new widget without a parent, or on the sheet of the
// list being laid out (targetList()), or nullptr when this kind has no widget
// yet (the layout then skips the element with a log line).
class ElementWidgetFactory {
public:
    virtual ~ElementWidgetFactory();

    // The list the widgets made now are appended to, while a layout runs.
    WidgetList *targetList() const { return m_target; }
    // Sets the target list for its lifetime, then gives back the one before.
    class TargetScope {
    public:
        TargetScope(ElementWidgetFactory &factory, WidgetList *list)
            : m_factory(factory), m_before(std::exchange(factory.m_target, list))
        {}
        ~TargetScope() { m_factory.m_target = m_before; }
        TargetScope(const TargetScope &) = delete;
        TargetScope &operator=(const TargetScope &) = delete;

    private:
        ElementWidgetFactory &m_factory;
        WidgetList *m_before;
    };

    virtual QWidget *shape(AppContext *context, const FShape &element, double formWidth);
    virtual QWidget *label(AppContext *context, const FLabel &element, double formWidth, const PopupMenu &menu);
    virtual QWidget *image(AppContext *context, const FImage &element, double formWidth);
    virtual QWidget *checkBox(AppContext *context, const FSectionCheckBox &element, double formWidth);
    virtual QWidget *radioButton(AppContext *context, const FRadioButton &element, double formWidth);
    virtual QWidget *sectionEditor(AppContext *context, const FSectionEditor &element, double formWidth);
    virtual QWidget *sectionPanel(AppContext *context, const FSectionPanel &element, double formWidth);
    // One widget list per page, in the sorted page order.
    virtual QWidget *tabbedPages(AppContext *context, const FTabbedPages &element, double formWidth,
                                 const QList<WidgetListPtr> &pages);
    // One widget list per category panel, in panel order.
    virtual QWidget *categoryPanelGroup(AppContext *context, const FCategoryPanelGroup &element, double formWidth,
                                        const QList<WidgetListPtr> &panels);
    virtual QWidget *gradientPanel(AppContext *context, const FGradientPanel &element, double formWidth,
                                   double contentHeight, double contentWidth, WidgetListPtr content,
                                   const PopupMenu &menu);
    virtual QWidget *memo(AppContext *context, const FMemo &element, double formWidth);
    virtual QWidget *button(AppContext *context, const QString &anchors, const FButton &element, double formWidth,
                            const PopupMenu &menu);
    // What a section with an empty form shows.
    virtual QWidget *sectionPlaceholder();

private:
    WidgetList *m_target = nullptr;
};
