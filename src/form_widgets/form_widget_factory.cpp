#include "form_widgets/form_widget_factory.h"

#include "app/app_context.h"
#include "form_widgets/button_widget.h"
#include "form_widgets/custom_form_field.h"
#include "form_widgets/label_widget.h"
#include "models/form_model.h"
#include "section/modal_dialog.h"
#include "statement_widget/modal_progress.h"
#include "statement_widget/show_message.h"

QWidget *FormWidgetFactory::label(AppContext *context, const FLabel &element, double formWidth,
                                  const PopupMenu &menu)
{
    return new LabelWidget(context, element, formWidth, menu);
}

QWidget *FormWidgetFactory::button(AppContext *context, const QString &anchors, const FButton &element,
                                   double formWidth, const PopupMenu &menu)
{
    return new ButtonWidget(context, anchors, element, formWidth, menu);
}

QWidget *FormWidgetFactory::sectionEditor(AppContext *context, const FSectionEditor &element, double formWidth)
{
    return new CustomFormField(context, element, formWidth);
}

QWidget *FormWidgetFactory::sectionPanel(AppContext *context, const FSectionPanel &element, double formWidth)
{
    return new CustomFormField(context, element, formWidth);
}

void installFormScreens(AppContext *context)
{
    if (!context)
        return;
    FormScreens &screens = context->form().screens();
    screens.showMessage = [context](QWidget *owner, const ButtonModel &reply) {
        show_message::showMessage(context, owner, reply);
    };
    screens.modalProgress = [context](const ButtonModel &reply) { return modalProgress(context, reply); };
    screens.modalDialog = [context](const ButtonModel &reply) -> QWidget * { return new ModalDialog(context, reply); };
}
