#pragma once

#include <QPointer>
#include <QWidget>

#include "models/page_host.h"

class Overlay;

// The form engine's open dialogs and viewers ("keys"), kept by the navigator:
// each is set while its screen is open and cleared when it goes.
class ScreenKeys final : public FormScreenKeys {
public:
    QPointer<Overlay> stopMessageKey;
    QPointer<Overlay> modalProgressKey;
    QPointer<Overlay> modalProgressKey1;
    QPointer<QWidget> pdfViewerKey;
    QPointer<QWidget> imageViewerKey;

    bool viewerOpen() const override;
    bool dialogOpen() const override;
    void hideDialogs() override;
    void setPdfViewer(QWidget *page) override;
    void setImageViewer(QWidget *page) override;
    void addProgressDialog(QWidget *dialog) override;

    // Closes the stop confirmation and the progress dialogs, viewers open or not.
    void closeDialogs();
};
