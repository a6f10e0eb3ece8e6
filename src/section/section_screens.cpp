/*
 * Stores two factories in the form model of the given context, which build a page when called.
 * They capture the context as a plain pointer, so it must outlive them.
 */
#include "section/section_screens.h"

#include "models/app_context.h"
#include "models/form_model.h"
#include "section/modal_dialog.h"
#include "section/param_dialog.h"

void installSectionScreens(AppContext *context)
{
    if (!context)
        return;
    FormScreens &screens = context->form().screens();
    screens.modalDialog = [context](const ButtonModel &reply) -> QWidget * { return new ModalDialog(context, reply); };
    screens.paramDialog = [context](const QString &sectionID, const QString &path,
                                    const QString &requestID) -> QWidget * {
        return new ParamDialog(context, sectionID, path, requestID);
    };
}
