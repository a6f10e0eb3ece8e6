/*
 * Builds the widget for each element kind of a form and plugs those widgets and the form dialogs
 * into the form engine. Each factory method turns one element description into one new widget and
 * keeps no record of it, so the factory has no state of its own. installFormScreens gives the
 * layout a factory and then sets the callbacks through which the engine opens a message, a
 * progress dialog or a tree picker.
 */
#include "form_widgets/form_widget_factory.h"

#include "models/app_context.h"
#include "form_widgets/button_widget.h"
#include "form_widgets/category_panel_widget.h"
#include "form_widgets/check_box_widget.h"
#include "form_widgets/custom_form_field.h"
#include "form_widgets/gradient_panel_widget.h"
#include "form_widgets/image_widget.h"
#include "form_widgets/form_field_widget/tree_dialog.h"
#include "form_widgets/label_widget.h"
#include "form_widgets/memo_widget.h"
#include "form_widgets/radio_button_widget.h"
#include "form_widgets/section_placeholder.h"
#include "form_widgets/shape_widget.h"
#include "form_widgets/tabbed_pages_widget.h"
#include "models/form_model.h"
#include "statement_widget/modal_progress.h"
#include "statement_widget/show_message.h"

// The last argument is the sheet to build on. It is null when no list is being laid out, and then
// placing the label is left to the caller.
QWidget *FormWidgetFactory::label(AppContext *context, const FLabel &element, double formWidth, const PopupMenu &menu)
{
    return new LabelWidget(context, element, formWidth, menu, targetSheet());
}

QWidget *FormWidgetFactory::button(AppContext *context, const QString &anchors, const FButton &element,
                                   double formWidth, const PopupMenu &menu)
{
    return new ButtonWidget(context, anchors, element, formWidth, menu, targetSheet());
}

// Editors and section panels share one widget class; the type of the element passed in selects its
// constructor.
QWidget *FormWidgetFactory::sectionEditor(AppContext *context, const FSectionEditor &element, double formWidth)
{
    return new CustomFormField(context, element, formWidth);
}

QWidget *FormWidgetFactory::sectionPanel(AppContext *context, const FSectionPanel &element, double formWidth)
{
    return new CustomFormField(context, element, formWidth);
}

QWidget *FormWidgetFactory::shape(AppContext *context, const FShape &element, double formWidth)
{
    return new ShapeWidget(context, element, formWidth);
}

QWidget *FormWidgetFactory::image(AppContext *context, const FImage &element, double formWidth)
{
    return new ImageWidget(context, element, formWidth);
}

QWidget *FormWidgetFactory::memo(AppContext *context, const FMemo &element, double formWidth)
{
    return new MemoWidget(context, element, formWidth);
}

QWidget *FormWidgetFactory::checkBox(AppContext *context, const FSectionCheckBox &element, double formWidth)
{
    return new CheckBoxWidget(context, element, formWidth);
}

QWidget *FormWidgetFactory::radioButton(AppContext *context, const FRadioButton &element, double formWidth)
{
    return new RadioButtonWidget(context, element, formWidth);
}

QWidget *FormWidgetFactory::gradientPanel(AppContext *context, const FGradientPanel &element, double formWidth,
                                          double contentHeight, double contentWidth, WidgetListPtr content,
                                          const PopupMenu &menu)
{
    // The list is moved on, so this parameter must not be read after the call. A null list is
    // allowed: the panel replaces it with an empty one.
    return new GradientPanelWidget(context, element, formWidth, contentHeight, contentWidth, std::move(content), menu);
}

QWidget *FormWidgetFactory::tabbedPages(AppContext *context, const FTabbedPages &element, double formWidth,
                                        const QList<WidgetListPtr> &pages)
{
    return new TabbedPagesWidget(context, element, formWidth, pages);
}

QWidget *FormWidgetFactory::categoryPanelGroup(AppContext *context, const FCategoryPanelGroup &element,
                                               double formWidth, const QList<WidgetListPtr> &panels)
{
    return new CategoryPanelWidget(context, element, formWidth, panels);
}

QWidget *FormWidgetFactory::sectionPlaceholder() { return newSectionPlaceholder(); }

namespace {
// The real element widgets, kind by kind as they exist.
class RealElementWidgetFactory final : public FormWidgetFactory {};
} // namespace

std::shared_ptr<ElementWidgetFactory> defaultElementWidgetFactory()
{
    // Each call makes a new factory; nothing is shared between callers.
    return std::make_shared<RealElementWidgetFactory>();
}

void installFormScreens(AppContext *context)
{
    // Without a context nothing is installed.
    if (!context)
        return;
    context->form().layout().setWidgetFactory(defaultElementWidgetFactory());
    FormScreens &screens = context->form().screens();
    // The callbacks hold the bare context pointer, so the context must outlive any call made
    // through them.
    screens.showMessage = [context](QWidget *owner, const ButtonModel &reply) {
        show_message::showMessage(context, owner, reply);
    };
    // Unlike the other two callbacks, this one passes its result back to the engine.
    screens.modalProgress = [context](const ButtonModel &reply) { return modalProgress(context, reply); };
    // The returned dialog is dropped here: the picker opens without blocking and sends its answer
    // later by itself, using the path and request ID given now.
    screens.treeDialog = [context](QWidget *owner, const QString &path, const QString &requestID,
                                   const QString &title) { treeDialog(context, owner, path, requestID, title); };
}
