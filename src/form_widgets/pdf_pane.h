#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "data_parsers/result.h"

class QIODevice;
class QObject;
class QPdfDocument;
class QPdfView;
class QWidget;

// A PDF document and its multi-page view. It comes from the PDF module, which
// is loaded on first use, so QtPdf is not loaded while the program starts.
class PdfPane {
public:
    virtual ~PdfPane() = default;

    // The document, a child of the parent given at creation.
    virtual QPdfDocument *document() const = 0;
    // Null until makeView.
    virtual QPdfView *view() const = 0;
    // Reads the document from the open device; false when it is no PDF.
    virtual bool load(QIODevice *device) = 0;
    // The view over the document, several pages at once; the caller places it.
    virtual QWidget *makeView() = 0;
    virtual double zoomFactor() const = 0;
    // Level 1 is the first page as wide as the view (less its margins);
    // level n is that width times n. dpiX is the screen's logical DPI.
    virtual void zoomToLevel(int level, double dpiX) = 0;
    virtual int pageCount() const = 0;
    // The page the view shows at its top, from 0.
    virtual int currentPage() const = 0;
    // The page's text in reading order; empty for a page of pictures only.
    virtual QString pageText(int page) const = 0;
    // Called whenever the view's current page changes (after makeView).
    virtual void onPageChanged(std::function<void()> changed) = 0;
};

// The module's one entry point.
using CreatePdfPaneFunction = PdfPane *(*)(QObject *documentParent);
inline constexpr char kCreatePdfPaneSymbol[] = "lk_create_pdf_pane";

// A new pane whose document is a child of documentParent; loads the module
// on the first call. A failure when it cannot be loaded.
Result<std::unique_ptr<PdfPane>> createPdfPane(QObject *documentParent);
