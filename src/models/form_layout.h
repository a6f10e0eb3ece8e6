#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

#include "data_parsers/result.h"
#include "models/element_widget_factory.h"

class FormFields;
class FormSession;
struct PAForm;
struct FTabPagePanel;
struct FCategoryPanel;
struct FGradientPanel;
struct PopupMenu;

// How far one layout run reached: the largest bottom and right edge of what it placed.
struct LayoutExtent {
    double bottom = 0;
    double right = 0;
};
// The extent of a layout run, or why it failed (what it placed before stays in its list).
using LayoutResult = Result<LayoutExtent>;

// The layout builder of the form session: one container of a form into
// positioned element widgets of the widget factory, handing the field values
// it finds to FormFields (which notifies once per run). The section and modal
// forms lay out through it; it keeps no form state of its own.
class FormLayout final : public QObject {
    Q_OBJECT
public:
    FormLayout(FormSession &session, FormFields &fields, QObject *parent = nullptr);

    int layoutCount = 0; // layout runs, nested ones included

    // Lays one container out into target (appending) and returns the extent.
    LayoutResult loadOutPutList(PAForm &container, const WidgetListPtr &target, const QList<PopupMenu> &popupMenus,
                                double formWidth);
    LayoutResult loadOutPutList(FTabPagePanel &container, const WidgetListPtr &target,
                                const QList<PopupMenu> &popupMenus, double formWidth);
    LayoutResult loadOutPutList(FCategoryPanel &container, const WidgetListPtr &target,
                                const QList<PopupMenu> &popupMenus, double formWidth);
    LayoutResult loadOutPutList(FGradientPanel &container, const WidgetListPtr &target,
                                const QList<PopupMenu> &popupMenus, double formWidth);
    // The factory of element widgets: the application sets the real one; until
    // then the base factory makes none.
    void setWidgetFactory(std::shared_ptr<ElementWidgetFactory> factory);
    ElementWidgetFactory &widgetFactory();

private:
    // What one layout run does: all of it, only what the model keeps (values,
    // extents, errors) for a list whose widgets come later, or only the widgets.
    enum class LayoutPass { Full, Record, Make };
    template <class C>
    LayoutResult layOut(C &container, const WidgetListPtr &target, const QList<PopupMenu> &popupMenus, double formWidth,
                        LayoutPass pass = LayoutPass::Full);
    // Lays the container out for the model now and leaves its widgets to
    // the list's first use (a tab page not shown, a closed category panel).
    template <class C>
    LayoutResult layOutLater(C &container, const WidgetListPtr &target, const QList<PopupMenu> &popupMenus,
                             double formWidth, LayoutPass pass);

    FormSession &m_session;
    FormFields &m_fields;
    std::shared_ptr<ElementWidgetFactory> m_factory;
};
