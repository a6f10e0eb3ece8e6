/*
 * Answers what is open and closes dialogs through guarded pointers, which turn null by themselves
 * when their widget is deleted. hideDialogs() leaves the dialogs alone while a viewer is open;
 * closeDialogs() does not ask.
 */
#include "ui/screen_keys.h"

#include "ui/navigator.h"

bool ScreenKeys::viewerOpen() const { return pdfViewerKey || imageViewerKey; }

bool ScreenKeys::dialogOpen() const { return stopMessageKey || modalProgressKey || modalProgressKey1; }

void ScreenKeys::hideDialogs()
{
    for (QPointer<Overlay> *key : {&stopMessageKey, &modalProgressKey, &modalProgressKey1}) {
        if (*key && !pdfViewerKey && !imageViewerKey) {
            // The key is emptied before done(), so code run from there already finds this dialog
            // gone.
            Overlay *dialog = key->data();
            *key = nullptr;
            dialog->done();
        }
    }
}

void ScreenKeys::closeDialogs()
{
    for (QPointer<Overlay> *key : {&stopMessageKey, &modalProgressKey, &modalProgressKey1}) {
        if (Overlay *dialog = key->data()) {
            *key = nullptr;
            dialog->done();
        }
    }
}

void ScreenKeys::setPdfViewer(QWidget *page) { pdfViewerKey = page; }

void ScreenKeys::setImageViewer(QWidget *page) { imageViewerKey = page; }

void ScreenKeys::addProgressDialog(QWidget *dialog)
{
    // A widget that is not an Overlay becomes null here.
    auto *overlay = qobject_cast<Overlay *>(dialog);
    if (modalProgressKey)
        modalProgressKey1 = overlay;
    else
        modalProgressKey = overlay;
}
