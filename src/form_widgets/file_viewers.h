#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "json_models/button_model.h"
#include "models/form_model.h"
#include "models/saved_files.h"

class AppContext;
class ProgressCircle;
class QBuffer;
class QFrame;
class QHBoxLayout;
class PdfPane;
class QPdfDocument;
class QPdfView;
class QThreadPool;
class SvgIconButton;
class AppBarButton;

// A full-screen page for a file that a server program sent ("ShellExecute"):
// the file is decoded and written as a new file in the Documents folder on a
// worker, then shown; the progress indicator shows meanwhile. A page closed
// before that ends takes no result (the file is still written). The share
// button shows the written file in its folder.
class FileViewerPage : public QWidget {
    Q_OBJECT
public:
    QByteArray bytes() const { return m_bytes; }
    // The written file, "" until (and unless) it was written.
    QString writtenFile() const { return m_file; }
    // The body still shows the progress indicator.
    bool isLoading() const;
    // The decode and write are still running.
    bool isPreparing() const { return m_preparing; }
    // The one worker that decodes and writes the viewers' files, in turn.
    static QThreadPool *workers();
    AppBarButton *backButton() const { return m_back; }
    SvgIconButton *shareButton() const { return m_share; }

    void shareFile();

protected:
    // What the worker makes of the file besides writing it.
    struct Prepared {
        std::optional<QByteArray> bytes;      // none: "RCDATA" is no Base64
        std::optional<Result<QString>> saved; // the written path, when a write was tried
        QImage picture;                       // the image page's picture at the size shown
        QSize natural;                        // its own size
    };
    using Preparer = std::function<void(Prepared &)>;

    FileViewerPage(AppContext *context, ButtonModel reply, QWidget *parent);
    // Decodes "RCDATA", writes it and shows it (started once, by the subclass);
    // prepare runs on the worker after the write.
    QCoro::Task<> createFile(Preparer prepare = {});
    virtual void showContent(const Prepared &prepared) = 0;
    // Says in the body, in place of the indicator, that the file cannot be shown.
    void showFailure(const QString &text);
    // The body's size in device pixels, for a page of the window's size.
    QSize bodyPixels() const;
    void setBody(QWidget *content);
    void addTitleButton(SvgIconButton *button);
    void paintAppBar();
    void showEvent(QShowEvent *) override;

    QPointer<AppContext> m_context;
    ButtonModel m_reply;
    QByteArray m_bytes;
    QString m_file;
    bool m_preparing = false;

private:
    void goBack();

    QFrame *m_appBar;
    AppBarButton *m_back;
    QHBoxLayout *m_titleRow;
    SvgIconButton *m_share;
    ProgressCircle *m_loading;
    QWidget *m_content = nullptr;
};

// A picture at its natural size, scaled down to fit when larger; it is
// decoded at the size shown. One it cannot read, or one with a side above
// element_picture::kMaxSide, is told in words.
class ImageViewerWidget final : public FileViewerPage {
    Q_OBJECT
public:
    ImageViewerWidget(AppContext *context, ButtonModel reply, QWidget *parent = nullptr);
    ~ImageViewerWidget() override;
    QImage image() const;

private:
    void showContent(const Prepared &prepared) override;
};

// A PDF document, page after page, with a zoom of 1, 2 or 3.
class PdfViewerWidget final : public FileViewerPage {
    Q_OBJECT
public:
    PdfViewerWidget(AppContext *context, ButtonModel reply, QWidget *parent = nullptr);
    ~PdfViewerWidget() override;

    int zoomLevel() const { return m_zoom; }
    SvgIconButton *zoomButton() const { return m_zoomButton; }
    QPdfDocument *document() const;
    QPdfView *view() const;
    void zoomIn();
    // The view's zoom factor (level 1 fits the page's width).
    double zoomFactor() const;

private:
    void showContent(const Prepared &prepared) override;
    void applyZoom();
    // What the zoom level is, in words.
    QString zoomText() const;
    // Names the view by its current page and describes it by the page's text.
    void readPage();

    SvgIconButton *m_zoomButton;
    QBuffer *m_buffer;
    std::unique_ptr<PdfPane> m_pane;
    QPointer<QWidget> m_pageView; // the pane's view, once made
    int m_zoom = 1;
};
