// The PDF module: the only code that includes QtPdf.

#include "form_widgets/pdf_pane.h"

#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfSelection>
#include <QPdfView>
#include <QPointer>

namespace {

class QtPdfPane final : public PdfPane {
public:
    explicit QtPdfPane(QObject *documentParent) : m_document(new QPdfDocument(documentParent)) {}
    // The view goes first: its renderer thread may still be drawing a page of
    // the document, which its parent deletes after the pane.
    ~QtPdfPane() override { delete m_view; }

    QPdfDocument *document() const override { return m_document; }
    QPdfView *view() const override { return m_view; }

    bool load(QIODevice *device) override
    {
        m_document->load(device);
        return m_document->status() != QPdfDocument::Status::Error;
    }

    QWidget *makeView() override
    {
        m_view = new QPdfView;
        m_view->setDocument(m_document);
        m_view->setPageMode(QPdfView::PageMode::MultiPage);
        return m_view;
    }

    double zoomFactor() const override { return m_view ? m_view->zoomFactor() : 0; }

    void zoomToLevel(int level, double dpiX) override
    {
        if (!m_view)
            return;
        if (level == 1) {
            m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
            return;
        }
        const QSizeF page = m_document->pagePointSize(0);
        const int margins = m_view->documentMargins().left() + m_view->documentMargins().right();
        const double pageWidth = page.width() * dpiX / 72.0;
        const double fit = pageWidth > 0 ? (m_view->viewport()->width() - margins) / pageWidth : 1.0;
        m_view->setZoomMode(QPdfView::ZoomMode::Custom);
        m_view->setZoomFactor(fit * level);
    }

    int pageCount() const override { return m_document->pageCount(); }

    int currentPage() const override { return m_view ? m_view->pageNavigator()->currentPage() : 0; }

    QString pageText(int page) const override
    {
        if (page < 0 || page >= m_document->pageCount())
            return QString();
        return m_document->getAllText(page).text();
    }

    void onPageChanged(std::function<void()> changed) override
    {
        if (!m_view)
            return;
        QObject::connect(m_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, m_view,
                         [changed = std::move(changed)] { changed(); });
    }

private:
    // The document is owned by its Qt parent, the view by the pane's owner's
    // layout until the pane ends.
    QPdfDocument *m_document;
    QPointer<QPdfView> m_view;
};

} // namespace

extern "C" Q_DECL_EXPORT PdfPane *lk_create_pdf_pane(QObject *documentParent) { return new QtPdfPane(documentParent); }
