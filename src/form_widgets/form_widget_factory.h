#pragma once

#include "models/element_widget_factory.h"

class AppContext;

// The element widgets of this folder, by kind; kinds without a widget yet
// stay with the base class (the layout skips them).
class FormWidgetFactory : public ElementWidgetFactory {
public:
    QWidget *label(AppContext *context, const FLabel &element, double formWidth, const PopupMenu &menu) override;
    QWidget *button(AppContext *context, const QString &anchors, const FButton &element, double formWidth,
                    const PopupMenu &menu) override;
    QWidget *sectionEditor(AppContext *context, const FSectionEditor &element, double formWidth) override;
    QWidget *sectionPanel(AppContext *context, const FSectionPanel &element, double formWidth) override;
    QWidget *shape(AppContext *context, const FShape &element, double formWidth) override;
    QWidget *image(AppContext *context, const FImage &element, double formWidth) override;
    QWidget *memo(AppContext *context, const FMemo &element, double formWidth) override;
    QWidget *checkBox(AppContext *context, const FSectionCheckBox &element, double formWidth) override;
    QWidget *radioButton(AppContext *context, const FRadioButton &element, double formWidth) override;
    QWidget *gradientPanel(AppContext *context, const FGradientPanel &element, double formWidth, double contentHeight,
                           double contentWidth, WidgetListPtr content, const PopupMenu &menu) override;
    QWidget *tabbedPages(AppContext *context, const FTabbedPages &element, double formWidth,
                         const QList<WidgetListPtr> &pages) override;
    QWidget *categoryPanelGroup(AppContext *context, const FCategoryPanelGroup &element, double formWidth,
                                const QList<WidgetListPtr> &panels) override;
    QWidget *sectionPlaceholder() override;

private:
    // Where a new widget is made: the laid-out list's sheet, so that it need
    // not be moved there; none outside a layout.
    QWidget *targetSheet() const { return targetList() ? targetList()->sheet() : nullptr; }
};

// The factory of the real element widgets.
std::shared_ptr<ElementWidgetFactory> defaultElementWidgetFactory();

// Gives the form engine the real element widgets and hooks the form dialogs
// into its command interpreter: the message box, the progress dialog and the
// tree picker (the modal form and parameter dialog pages: installSectionScreens).
void installFormScreens(AppContext *context);
