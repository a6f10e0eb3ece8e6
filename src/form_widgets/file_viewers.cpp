/*
 * Shows a picture or a PDF sent by the server on a page with an app bar, a share button and a
 * progress indicator. A subclass constructor adds its title buttons, paints the bar and last
 * starts createFile, which hands the encoded text to a single worker thread. Back on the GUI
 * thread the coroutine keeps the written path and the bytes, then calls the subclass's
 * showContent, which replaces the indicator through setBody. PDF drawing comes from a pane created
 * by a separately loaded module; when that fails, the page says so in words.
 */
#include "form_widgets/file_viewers.h"

#include <QBuffer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <QCoroFuture>

#include "models/app_context.h"
#include "ui/navigator.h"
#include "data_parsers/logger.h"
#include "ui/accessibility.h"
#include "ui/keyboard_focus.h"
#include "ui/app_bar_button.h"
#include "form_widgets/element_picture.h"
#include "form_widgets/element_style.h"
#include "form_widgets/pdf_pane.h"
#include "platform/module_loader.h"
#include "ui/progress_circle.h"
#include "form_widgets/svg_icon_button.h"
#include "models/form_model.h"
#include "models/saved_files.h"
#include "models/theme_model.h"

namespace {

constexpr int kAppBarHeight = 56;

// The picture centred, at its own size or scaled down to fit; the image is
// the picture decoded at about the size drawn.
class PictureView final : public QWidget {
public:
    PictureView(QImage image, QSize natural, QWidget *parent = nullptr)
        : QWidget(parent), m_image(std::move(image)), m_natural(natural)
    {
        // ImageViewerWidget::image() finds the view by this name and casts it to PictureView, so
        // no other widget in that page may carry the name.
        setObjectName(QStringLiteral("viewerImage"));
        setAccessibleName(QStringLiteral("Изображение"));
    }
    const QImage &image() const { return m_image; }

protected:
    // Placement follows the natural size, not that of the decoded image, which is stretched into
    // the target. In a view of 410 by 664 a 4000 by 3000 picture becomes 410 by 307 at (0, 178),
    // while one of 100 by 80 keeps its size at (155, 292).
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QSize size = m_natural;
        if (size.width() > width() || size.height() > height())
            size.scale(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        p.drawImage(target, m_image);
    }

private:
    QImage m_image;
    QSize m_natural;
};

// A picture in a viewer may be large: it decodes on a worker, scaled.
constexpr int kViewerAllocationLimitMb = 256;

} // namespace

// Neither colours the bar nor starts any work: createFile ends in the pure virtual showContent, so
// the subclass must start it. The share button has no parent until the subclass adds it to the
// title row.
FileViewerPage::FileViewerPage(AppContext *context, ButtonModel reply, QWidget *parent)
    : QWidget(parent), m_context(context), m_reply(std::move(reply)), m_appBar(new QFrame(this)),
      m_back(new AppBarButton(AppBarButton::Icon::Back, QStringLiteral("Назад"), m_appBar)),
      m_titleRow(new QHBoxLayout),
      m_share(new SvgIconButton(QStringLiteral("share"), QStringLiteral("Поделиться"), 24)),
      m_loading(new ProgressCircle)
{
    m_appBar->setObjectName(QStringLiteral("appBar"));
    accessibility::setRole(m_appBar, QAccessible::ToolBar);
    m_appBar->setFixedHeight(kAppBarHeight);
    auto *bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(4, 0, 4, 0);
    m_back->setFixedSize(48, 48);
    keyboard_focus::setBackButton(m_back); // Escape and Alt+Left, as on every page with a back arrow
    bar->addWidget(m_back);
    m_titleRow->setSpacing(4);
    bar->addStretch(1);
    bar->addLayout(m_titleRow);
    bar->addStretch(1);
    // Keeps the title row centred against the back arrow.
    bar->addSpacing(48);
    m_share->setObjectName(QStringLiteral("viewerShare"));
    m_share->setFixedSize(48, 48);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_appBar);
    m_loading->setObjectName(QStringLiteral("viewerLoading"));
    column->addWidget(m_loading, 1, Qt::AlignCenter);

    connect(m_back, &QAbstractButton::clicked, this, &FileViewerPage::goBack);
    connect(m_share, &QAbstractButton::clicked, this, [this] {
        if (!m_bytes.isEmpty())
            shareFile();
    });
    if (m_context)
        connect(&m_context->theme(), &ThemeModel::changed, this, [this] { paintAppBar(); });
}

void FileViewerPage::addTitleButton(SvgIconButton *button) { m_titleRow->addWidget(button); }

bool FileViewerPage::isLoading() const { return m_content == nullptr; }

// The cast relies on the constructor having installed a QVBoxLayout. The indicator is hidden
// rather than deleted because paintAppBar still sets its colour at each theme change. isLoading()
// turns false here.
void FileViewerPage::setBody(QWidget *content)
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->removeWidget(m_loading);
    m_loading->hide();
    m_content = content;
    column->addWidget(content, 1);
}

// Runs from the subclass constructor and again at each theme change. The bar's bottom border is
// 1px wide when the theme's elevation is above 0, otherwise 0px.
void FileViewerPage::paintAppBar()
{
    if (!m_context)
        return;
    const ThemeModel &theme = m_context->theme();
    element_style::setStyleSheetIfNew(m_appBar,
                                      QStringLiteral(
                                          "#appBar { background: %1; border-bottom: %2px solid rgba(0,0,0,40); }")
                                          .arg(theme.appBarColor().name(QColor::HexArgb))
                                          .arg(theme.appBarElevation() > 0 ? 1 : 0));
    element_style::fillBackground(this, theme.backgroundColor());
    m_back->setIconColor(theme.accentColor());
    m_share->setIconColor(theme.accentColor());
    m_loading->setColor(theme.primarySwatch().base);
}

// Decided on showing, since the constructor cannot know the page's place in the navigator. The
// arrow appears only when the page sits directly in a Navigator with at least two pages and is not
// the root.
void FileViewerPage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    auto *nav = qobject_cast<Navigator *>(parentWidget());
    m_back->setVisible(nav && nav->pageCount() > 1 && nav->rootPage() != this);
}

void FileViewerPage::goBack()
{
    if (auto *nav = qobject_cast<Navigator *>(parentWidget()))
        nav->removePage(this, false);
}

// Created at the first call and kept from then on. With one thread, a viewer opened while
// another's file is still being decoded, written or prepared waits its turn.
QThreadPool *FileViewerPage::workers()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

// The constructor calls this before the page has its final size, so the navigator's size stands
// in, or 410 by 720 without one. At a pixel ratio of 2 that fallback gives 410 by 664, then 820 by
// 1328. A window lower than the bar still yields a height of 1 before scaling.
QSize FileViewerPage::bodyPixels() const
{
    QSize page(410, 720);
    if (Navigator *nav = m_context ? navigatorOf(m_context) : nullptr)
        page = nav->size();
    return QSize(page.width(), qMax(1, page.height() - kAppBarHeight)) * devicePixelRatioF();
}

// Runs on the GUI thread except for the lambda given to the worker. That lambda owns copies of
// what it uses and no pointer to the page, so closing the page does not stop the write.
QCoro::Task<> FileViewerPage::createFile(Preparer prepare)
{
    QPointer<FileViewerPage> self(this);
    const QString folder = m_context && m_context->form().session().platform.folders
                               ? m_context->form().session().platform.folders->receivedFiles()
                               : QString();
    // Without a context the file is decoded and shown but not written, and out.saved stays empty.
    const bool write = m_context != nullptr;
    const QString fileName = m_reply.params.fileName;
    // The worker holds the text now; the page keeps no second copy of it.
    QString rcdata = std::move(m_reply.rcdata);
    m_reply.rcdata = QString();
    m_preparing = true;
    QFuture<Prepared> work = QtConcurrent::run(workers(), [rcdata = std::move(rcdata), folder, fileName, write,
                                                           prepare = std::move(prepare)]() mutable {
        Prepared out;
        out.bytes = decodeRcdata(rcdata);
        rcdata = QString();
        // Leaving here skips both the write and prepare, so prepare may read out.bytes without a
        // check.
        if (!out.bytes)
            return out;
        if (write) {
            out.saved = saveNewFile(folder, fileName, *out.bytes);
        }
        if (prepare)
            prepare(out);
        return out;
    });
    const Prepared prepared = co_await work;
    // The page may have been deleted during the wait, so this test comes before a member is
    // touched.
    if (!self)
        co_return;
    m_preparing = false;
    if (!prepared.bytes) {
        logger().e(QStringLiteral("viewer: RCDATA is not Base64"));
        showFailure(QStringLiteral("Файл не удаётся показать"));
        co_return;
    }
    if (prepared.saved && m_context) {
        const Result<QString> &saved = *prepared.saved;
        if (saved.ok()) {
            m_file = saved.value();
            logger().i(QStringLiteral("viewer: file written: ") + saved.value());
        } else {
            // What came is still shown, but the page marks that there is no file to hand on.
            logger().e(QStringLiteral("viewer: ") + saved.error());
            m_share->setEnabled(false);
            m_share->setToolTip(QStringLiteral("Файл не сохранён"));
            m_share->setAccessibleDescription(QStringLiteral("Файл не сохранён"));
            m_context->form().showError(saved.error(), this);
        }
    }
    // Stored only after the write's outcome is known: the share button ignores clicks while
    // m_bytes is empty, so it starts to react when m_file is settled. Data that decodes to nothing
    // counts as a failure and does not reach showContent.
    m_bytes = *prepared.bytes;
    if (m_bytes.isEmpty()) {
        logger().e(QStringLiteral("viewer: the file is empty: ") + m_reply.params.fileName);
        showFailure(QStringLiteral("Файл не удаётся показать"));
        co_return;
    }
    showContent(prepared);
}

void FileViewerPage::showFailure(const QString &text)
{
    auto *failed = new QLabel(text);
    failed->setObjectName(QStringLiteral("viewerFailed"));
    failed->setTextFormat(Qt::PlainText);
    failed->setAlignment(Qt::AlignCenter);
    failed->setWordWrap(true);
    if (m_context)
        failed->setStyleSheet(QStringLiteral("color: %1;").arg(m_context->theme().textColor().name()));
    setBody(failed);
}

void FileViewerPage::shareFile()
{
    if (m_file.isEmpty() || !m_context || !m_context->form().session().platform.share)
        return;
    if (!m_context->form().session().platform.share->share(m_file))
        logger().e(QStringLiteral("viewer: the file could not be shown: ") + m_file);
}

// ---------------------------------------------------------------- image

ImageViewerWidget::ImageViewerWidget(AppContext *context, ButtonModel reply, QWidget *parent)
    : FileViewerPage(context, std::move(reply), parent)
{
    setObjectName(QStringLiteral("ImageViewerWidget"));
    addTitleButton(shareButton());
    paintAppBar();
    const QString name = m_reply.params.fileName;
    // The box is measured here, on the GUI thread, and captured by value with the name, because
    // the lambda runs on the worker and must not touch widgets. This step is last because
    // createFile starts at once, and the bar has to be ready by then.
    createFile([box = bodyPixels(), name](Prepared &out) {
        const element_picture::Decoded decoded =
            element_picture::decodePicture(*out.bytes, name, element_picture::Fit{box, Qt::KeepAspectRatio},
                                           kViewerAllocationLimitMb);
        out.picture = decoded.image;
        out.natural = decoded.natural;
    });
}

// The context is held weakly and may be gone first. The key is cleared only if it still points to
// this page, so that closing one viewer does not wipe the entry of another.
ImageViewerWidget::~ImageViewerWidget()
{
    if (!m_context)
        return;
    if (Navigator *nav = navigatorOf(m_context)) {
        ScreenKeys &keys = nav->screenKeys();
        if (keys.imageViewerKey == this)
            keys.imageViewerKey = nullptr;
    }
    m_context->form().files().viewerClosed();
}

QImage ImageViewerWidget::image() const
{
    for (auto *view : findChildren<QWidget *>(QStringLiteral("viewerImage")))
        return static_cast<PictureView *>(view)->image();
    return {};
}

void ImageViewerWidget::showContent(const Prepared &prepared)
{
    if (prepared.picture.isNull()) {
        logger().e(QStringLiteral("viewer: the picture cannot be shown: ") + m_reply.params.fileName);
        showFailure(QStringLiteral("Изображение не удаётся показать"));
        return;
    }
    setBody(new PictureView(prepared.picture, prepared.natural));
}

// ---------------------------------------------------------------- PDF

PdfViewerWidget::PdfViewerWidget(AppContext *context, ButtonModel reply, QWidget *parent)
    : FileViewerPage(context, std::move(reply), parent),
      m_zoomButton(new SvgIconButton(QStringLiteral("zoom_in"), QStringLiteral("Увеличить"), 24)),
      m_buffer(new QBuffer(this))
{
    setObjectName(QStringLiteral("PdfViewerWidget"));
    // A failed module does not stop the page: m_pane stays null, the file is still decoded and
    // written, and showContent reports the failure. The methods that use the pane therefore check
    // it for null.
    Result<std::unique_ptr<PdfPane>> pane = createPdfPane(this);
    if (pane)
        m_pane = std::move(pane).value();
    else
        logger().e(QStringLiteral("viewer: PDF module: ") + pane.error());
    m_zoomButton->setObjectName(QStringLiteral("viewerZoom"));
    m_zoomButton->setFixedSize(48, 48);
    m_zoomButton->setIconColor(Qt::black);
    addTitleButton(m_zoomButton);
    addTitleButton(shareButton());
    connect(m_zoomButton, &QAbstractButton::clicked, this, &PdfViewerWidget::zoomIn);
    paintAppBar();
    createFile();
}

PdfViewerWidget::~PdfViewerWidget()
{
    if (!m_context)
        return;
    if (Navigator *nav = navigatorOf(m_context)) {
        ScreenKeys &keys = nav->screenKeys();
        if (keys.pdfViewerKey == this)
            keys.pdfViewerKey = nullptr;
        // The dialogs left open under the page close with it.
        keys.closeDialogs();
    }
    m_context->form().files().viewerClosed();
}

void PdfViewerWidget::zoomIn()
{
    // Goes round: 1, 2, 3 and back to 1. A level picked before the document is shown is kept in
    // m_zoom and applied by showContent.
    m_zoom = m_zoom == 3 ? 1 : m_zoom + 1;
    applyZoom();
    // The new scale is shown, not said by the button: it is told.
    accessibility::announce(this, zoomText());
}

QString PdfViewerWidget::zoomText() const
{
    return m_zoom == 1 ? QStringLiteral("Масштаб: по ширине страницы")
                       : QStringLiteral("Масштаб: в %1 раза крупнее").arg(m_zoom);
}

// Runs once from showContent and again on each page change. A document with no pages keeps the
// plain name given in showContent; that test must come before the clamp, whose upper bound would
// otherwise fall below its lower one. Page index 0 of 5 is named as page 1 of 5.
void PdfViewerWidget::readPage()
{
    QWidget *shown = m_pageView;
    if (!m_pane || !shown)
        return;
    const int pages = m_pane->pageCount();
    if (pages <= 0)
        return;
    const int page = std::clamp(m_pane->currentPage(), 0, pages - 1);
    // Named by the page it shows; the page's text is its description, read
    // as the keyboard reaches the view and again as another page comes.
    const QString name = QStringLiteral("Документ PDF, страница %1 из %2").arg(page + 1).arg(pages);
    if (shown->accessibleName() != name)
        shown->setAccessibleName(name);
    const QString text = m_pane->pageText(page).simplified();
    if (shown->accessibleDescription() != text)
        shown->setAccessibleDescription(text);
}

QPdfDocument *PdfViewerWidget::document() const { return m_pane ? m_pane->document() : nullptr; }

QPdfView *PdfViewerWidget::view() const { return m_pane ? m_pane->view() : nullptr; }

double PdfViewerWidget::zoomFactor() const { return m_pane ? m_pane->zoomFactor() : 0; }

void PdfViewerWidget::applyZoom()
{
    // Level 1 is the page as wide as the view; 2 and 3 are that width doubled and tripled.
    if (m_pane)
        m_pane->zoomToLevel(m_zoom, logicalDpiX());
}

void PdfViewerWidget::showContent(const Prepared &)
{
    if (!m_pane) {
        auto *failed = new QLabel(QStringLiteral("Не удалось открыть документ PDF"));
        failed->setTextFormat(Qt::PlainText);
        failed->setAlignment(Qt::AlignCenter);
        setBody(failed);
        return;
    }
    // QBuffer takes new data only while closed, so setData precedes open. The buffer is a member
    // so that it outlives this call and the pane can go on reading from it.
    m_buffer->setData(m_bytes);
    m_buffer->open(QIODevice::ReadOnly);
    if (!m_pane->load(m_buffer))
        logger().e(QStringLiteral("viewer: not a PDF document: ") + m_reply.params.fileName);
    QWidget *view = m_pane->makeView();
    m_pageView = view;
    view->setObjectName(QStringLiteral("viewerPdf"));
    accessibility::setRole(view, QAccessible::Document);
    view->setAccessibleName(QStringLiteral("Документ PDF"));
    setBody(view);
    applyZoom();
    readPage();
    m_pane->onPageChanged([this] { readPage(); });
}

// Finds the factory function in the module at run time. The cast cannot be checked: the exported
// function must have exactly the CreatePdfPaneFunction type. The unique_ptr takes over the
// returned pane; a null one still counts as success, and the page's null checks on m_pane cover
// it.
Result<std::unique_ptr<PdfPane>> createPdfPane(QObject *documentParent)
{
    const Result<void *> symbol = resolveModuleSymbol("lk_pdf_view", kCreatePdfPaneSymbol);
    if (!symbol)
        return symbol.failureOf();
    const auto create = reinterpret_cast<CreatePdfPaneFunction>(symbol.value());
    return std::unique_ptr<PdfPane>(create(documentParent));
}
