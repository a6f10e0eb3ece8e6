#include "form_widgets/form_widget_factory.h"

#include "app/app_context.h"
#include "form_widgets/button_widget.h"
#include "form_widgets/form_field_widget/tree_dialog.h"
#include "form_widgets/label_widget.h"
#include "models/form_model.h"
#include "section/modal_dialog.h"
#include "section/param_dialog.h"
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
    screens.paramDialog = [context](const QString &sectionID, const QString &path, const QString &requestID) -> QWidget * {
        return new ParamDialog(context, sectionID, path, requestID);
    };
    screens.treeDialog = [context](QWidget *owner, const QString &path, const QString &requestID, const QString &title) {
        treeDialog(context, owner, path, requestID, title);
    };
}
