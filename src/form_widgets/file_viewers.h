#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include "json_models/button_model.h"

class AppContext;
class ProgressCircle;
class QBuffer;
class QFrame;
class QHBoxLayout;
class PdfPane;
class QPdfDocument;
class QPdfView;
class SvgIconButton;
class AppBarButton;

// A full-screen page for a file that a server program sent ("ShellExecute"):
// the file is written as a new file in the Documents folder and shown; the
// share button shows the written file in its folder.
class FileViewerPage : public QWidget {
    Q_OBJECT
public:
    QByteArray bytes() const { return m_bytes; }
    // The written file, "" until (and unless) it was written.
    QString writtenFile() const { return m_file; }
    bool isLoading() const;
    AppBarButton *backButton() const { return m_back; }
    SvgIconButton *shareButton() const { return m_share; }

    void shareFile();

protected:
    FileViewerPage(AppContext *context, ButtonModel reply, QWidget *parent);
    // Decodes "RCDATA", writes it and shows it (called once, by the subclass).
    void createFile();
    virtual void showContent() = 0;
    void setBody(QWidget *content);
    void addTitleButton(SvgIconButton *button);
    void paintAppBar();
    void showEvent(QShowEvent *) override;

    QPointer<AppContext> m_context;
    ButtonModel m_reply;
    QByteArray m_bytes;
    QString m_file;

private:
    void goBack();

    QFrame *m_appBar;
    AppBarButton *m_back;
    QHBoxLayout *m_titleRow;
    SvgIconButton *m_share;
    ProgressCircle *m_loading;
    QWidget *m_content = nullptr;
};

// A picture at its natural size, scaled down to fit when larger.
class ImageViewerWidget final : public FileViewerPage {
    Q_OBJECT
public:
    ImageViewerWidget(AppContext *context, ButtonModel reply, QWidget *parent = nullptr);
    ~ImageViewerWidget() override;
    QImage image() const;

private:
    void showContent() override;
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
    void showContent() override;
    void applyZoom();

    SvgIconButton *m_zoomButton;
    QBuffer *m_buffer;
    std::unique_ptr<PdfPane> m_pane;
    int m_zoom = 1;
};
