#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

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

    // A whole form of more elements than this (nested ones included) is
    // refused with a failure, nothing of it laid out.
    static constexpr qsizetype kMaxFormElements = 50000;

    // Lays one container out into target (appending) and returns the extent;
    // a whole form over kMaxFormElements fails at once.
    LayoutResult loadOutPutList(PAForm &container, const WidgetListPtr &target, const QList<PopupMenu> &popupMenus,
                                double formWidth);
    LayoutResult loadOutPutList(FTabPagePanel &container, const WidgetListPtr &target,
                                const QList<PopupMenu> &popupMenus, double formWidth);
    LayoutResult loadOutPutList(FCategoryPanel &container, const WidgetListPtr &target,
                                const QList<PopupMenu> &popupMenus, double formWidth);
    LayoutResult loadOutPutList(FGradientPanel &container, const WidgetListPtr &target,
                                const QList<PopupMenu> &popupMenus, double formWidth);
    // A whole form in two steps, so that no UI step of a big one is long.
    // recordForm does at once what the model keeps of loadOutPutList (the
    // refusal past kMaxFormElements, the value maps, the page order, the
    // extent or the failure) and makes no widget; makeWidgets then makes the
    // widgets loadOutPutList would have appended, in the same order, in
    // slices across turns of the event loop (a small form in one go, without
    // suspending). It stops early when the layout goes or nobody but it
    // holds target.
    // toMake: how many of the form's own elements get their widgets (those
    // before the one a failure stopped at), to hand to makeWidgets.
    LayoutResult recordForm(PAForm &form, const WidgetListPtr &target, const QList<PopupMenu> &popupMenus,
                            double formWidth, qsizetype &toMake);
    QCoro::Task<> makeWidgets(PAForm form, WidgetListPtr target, QList<PopupMenu> popupMenus, double formWidth,
                              qsizetype count);

    // The factory of element widgets: the application sets the real one; until
    // then the base factory makes none.
    void setWidgetFactory(std::shared_ptr<ElementWidgetFactory> factory);
    ElementWidgetFactory &widgetFactory();

private:
    // What one layout run does: all of it, only what the model keeps (values,
    // extents, errors) for a list whose widgets come later, or only the widgets.
    enum class LayoutPass { Full, Record, Make };
    template <class C>
    // whole, when given, gets how many of the container's own elements were
    // laid out whole (all of them, or those before a failure).
    LayoutResult layOut(C &container, const WidgetListPtr &target, const QList<PopupMenu> &popupMenus, double formWidth,
                        LayoutPass pass = LayoutPass::Full, qsizetype *whole = nullptr);
    // Lays the container out for the model now and leaves its widgets to
    // the list's first use (a tab page not shown, a closed category panel).
    template <class C>
    LayoutResult layOutLater(C &container, const WidgetListPtr &target, const QList<PopupMenu> &popupMenus,
                             double formWidth, LayoutPass pass);

    FormSession &m_session;
    FormFields &m_fields;
    std::shared_ptr<ElementWidgetFactory> m_factory;
};
