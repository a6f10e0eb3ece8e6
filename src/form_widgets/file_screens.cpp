/*
 * Fills the form model's two hook tables, screens and services, with closures, so that form code
 * opens a viewer, asks about a link or starts NFC work by calling a hook. The first four make a
 * page or dialog from the context; the other five pass the call on to the same form's own file and
 * device parts.
 */
#include "form_widgets/file_screens.h"

#include "models/app_context.h"
#include "ui/navigator.h"
#include "form_widgets/file_viewers.h"
#include "form_widgets/form_field_widget/barcode_dialog.h"
#include "models/form_model.h"
#include "statement_widget/link_question.h"

void installFileScreens(AppContext *context)
{
    if (!context)
        return;
    FormModel &form = context->form();
    FormScreens &screens = form.screens();
    screens.pdfViewer = [context](const ButtonModel &reply) -> QWidget * {
        return new PdfViewerWidget(context, reply);
    };
    screens.imageViewer = [context](const ButtonModel &reply) -> QWidget * {
        return new ImageViewerWidget(context, reply);
    };
    // The widget passed in is ignored: both dialogs are given the context's navigator instead.
    screens.barcodeDialog = [context](QWidget *) { return barcodeDialog(navigatorOf(context), context); };
    screens.linkQuestion = [context](QWidget *, const QString &address) {
        return linkQuestion(navigatorOf(context), context, address);
    };

    // The model lives as long as the context that holds these hooks.
    FormServices &services = form.services();
    services.fileUpload = [&form](const ButtonModel &reply) { form.files().fileUpload(reply); };
    services.openLink = [&form](QWidget *owner, const QString &link) { return form.files().openLink(owner, link); };
    // The hook takes the owner first, filePick takes it last.
    services.filePick = [&form](QWidget *owner, const QString &requestID) { form.files().filePick(requestID, owner); };
    services.nfcStart = [&form](QWidget *owner) { form.devices().nfcStart(owner); };
    services.writeNfc = [&form](QWidget *owner, const QString &text) { form.devices().writeNfc(owner, text); };
}
