#include "form_widgets/form_field_widget/html_show.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QImage>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextOption>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "data_parsers/logger.h"

namespace {

// Read as a text view reads it: words broken anywhere when they do not fit.
void prepare(QTextDocument *document, const QFont &font)
{
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(font);
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
}

// Lays the whole document out for a view of `view`: as wide as the view less
// its vertical scroll bar when the text is taller than the view, else as wide
// as the view. Runs on any thread (the document is no widget's).
void layOut(QTextDocument *document, QSize view, int barWidth)
{
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    const int narrow = qMax(0, view.width() - barWidth);
    document->setTextWidth(narrow);
    if (layout->documentSize().height() > view.height())
        return;
    document->setTextWidth(view.width());
    if (layout->documentSize().height() > view.height()) {
        document->setTextWidth(narrow);
        layout->documentSize();
    }
}

// Marks the links whose colour is the view's, not one the page gave them.
constexpr int kViewLinkColour = QTextFormat::UserProperty + 1;

} // namespace

// Gives the document's links the colour `link`: those the reader coloured
// `readAs` (the application's link colour when it read them) and those
// coloured here before; links the page coloured itself keep their colour.
static void recolourLinks(QTextDocument *document, const QColor &link, const QColor &readAs)
{
    // The reader gives links the application's link colour of the moment;
    // those (and links coloured here before) take the view's colour.
    QList<std::pair<int, int>> ranges;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            if (!f.isAnchor() || f.anchorHref().isEmpty())
                continue;
            const bool ours = f.boolProperty(kViewLinkColour) ||
                              (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().color() == readAs);
            if (ours && (f.foreground().color() != link || !f.boolProperty(kViewLinkColour)))
                ranges.append({fragment.position(), fragment.position() + fragment.length()});
        }
    if (ranges.isEmpty())
        return;
    QTextCharFormat colour;
    colour.setForeground(link);
    colour.setProperty(kViewLinkColour, true);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (const auto &[from, to] : ranges) {
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(colour);
    }
    cursor.endEditBlock();
}

QVariant RefusingDocument::loadResource(int type, const QUrl &name)
{
    // Not the base: it would read local files for addresses nobody answered.
    if (!m_refused.contains(name)) {
        m_refused.append(name);
        logger().i(QStringLiteral("HTML view: not loaded: ") + name.toString());
    }
    // A picture not loaded takes its place blank: without one the reader
    // draws the toolkit's broken-picture glyph. Anything else is empty.
    QVariant stand;
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        stand = blank;
    } else {
        stand = QByteArray("");
    }
    // Kept as the document's own, so that the next layout or paint finds it
    // and does not ask again (each ask held one more address).
    addResource(type, name, stand);
    return stand;
}

HtmlShow::ReadDocument::~ReadDocument()
{
    // Later, never at once: the move to the UI thread queued the document's
    // layout timers to be registered there, and that call must run first.
    if (document)
        document->deleteLater();
}

HtmlShow::HtmlShow(const FSectionPanel &panel, QWidget *parent)
    : QAbstractScrollArea(parent), m_document(new RefusingDocument(this))
{
    setObjectName(QStringLiteral("htmlShow"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    prepare(m_document, font());
    if (panel.content.isEmpty())
        return;
    if (panel.content.size() <= kInlineChars) {
        const QColor readAs = QGuiApplication::palette().color(QPalette::Link);
        m_document->setHtml(panel.content);
        recolourLinks(m_document, palette().color(QPalette::Link), readAs);
        m_linkColour = palette().color(QPalette::Link);
        m_plainText = m_document->toPlainText();
        return;
    }
    m_html = panel.content;
    m_loading = true;
    // Read once the view has its size.
    QMetaObject::invokeMethod(this, &HtmlShow::layOutAgain, Qt::QueuedConnection);
}

HtmlShow::~HtmlShow() = default;

QThreadPool *HtmlShow::readingPool()
{
    // A document laid out on a thread keeps pointers to the font engines of
    // that thread's font cache, which go when the thread ends: the reading
    // thread never expires, so the documents it read stay drawable.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return pool;
}

void HtmlShow::layOutAgain()
{
    const QSize view = contentsRect().size();
    if (view == m_laidOutFor || view.isEmpty())
        return;
    m_laidOutFor = view;
    const int barWidth = verticalScrollBar()->sizeHint().width();
    if (m_html.isEmpty()) {
        layOut(m_document, view, barWidth);
        updateScrollBars();
        viewport()->update();
        return;
    }
    // One read at a time: one that is running for another size or font is
    // followed by a read for the newest once it is in.
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_loading = true;
    m_reading = new QFutureWatcher<std::shared_ptr<ReadDocument>>(this);
    connect(m_reading, &QFutureWatcherBase::finished, this, &HtmlShow::documentRead);
    m_reading->setFuture(QtConcurrent::run(readingPool(), [html = m_html, font = font(), view, barWidth, ui = thread(),
                                                           link = palette().color(QPalette::Link),
                                                           readAs = QGuiApplication::palette().color(QPalette::Link)] {
        auto read = std::make_shared<ReadDocument>();
        read->document = new RefusingDocument;
        prepare(read->document, font);
        read->document->setHtml(html);
        recolourLinks(read->document, link, readAs);
        layOut(read->document, view, barWidth);
        read->plainText = read->document->toPlainText();
        read->document->moveToThread(ui);
        return read;
    }));
}

void HtmlShow::documentRead()
{
    QFutureWatcher<std::shared_ptr<ReadDocument>> *reading = m_reading;
    m_reading = nullptr;
    if (!reading)
        return;
    const std::shared_ptr<ReadDocument> read = reading->result();
    reading->deleteLater();
    if (std::exchange(m_readAgain, false)) {
        // Laid out for a size or font that is gone: nobody takes it.
        m_laidOutFor = QSize();
        layOutAgain();
        return;
    }
    m_loading = false;
    if (!read || !read->document)
        return;
    RefusingDocument *document = std::exchange(read->document, nullptr);
    document->setParent(this);
    delete m_document;
    m_document = document;
    m_linkColour = QColor();
    followPalette();
    m_plainText = read->plainText;
    updateScrollBars();
    viewport()->update();
    emit documentReady();
}

void HtmlShow::updateScrollBars()
{
    const QSize used = m_document->documentLayout()->documentSize().toSize();
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, qMax(0, used.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, qMax(0, used.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
}

void HtmlShow::paintEvent(QPaintEvent *e)
{
    QPainter p(viewport());
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRect area = e->rect().translated(offset);
    p.translate(-offset);
    p.setClipRect(area);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // A valid clip: only the blocks in sight are drawn (and laid out, if not yet).
    context.clip = area;
    m_document->documentLayout()->draw(&p, context);
}

void HtmlShow::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    if (contentsRect().size() != m_laidOutFor)
        layOutAgain();
    updateScrollBars();
}

void HtmlShow::scrollContentsBy(int, int) { viewport()->update(); }

void HtmlShow::keyPressEvent(QKeyEvent *e)
{
    // Read-only text: Space pages, Home and End go to the ends, arrows and
    // the page keys scroll.
    QScrollBar *bar = verticalScrollBar();
    if (e->key() == Qt::Key_Space) {
        bar->triggerAction((e->modifiers() & Qt::ShiftModifier) ? QAbstractSlider::SliderPageStepSub
                                                                : QAbstractSlider::SliderPageStepAdd);
    } else if (e->key() == Qt::Key_Home && e->modifiers() == Qt::NoModifier) {
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (e->key() == Qt::Key_End && e->modifiers() == Qt::NoModifier) {
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    } else {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    e->accept();
}

void HtmlShow::followPalette()
{
    const QColor link = palette().color(QPalette::Link);
    if (link == m_linkColour)
        return;
    m_linkColour = link;
    recolourLinks(m_document, link, QColor());
    viewport()->update();
}

void HtmlShow::changeEvent(QEvent *e)
{
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange) {
        // A theme fades over a few frames: the links take the colour it ends on.
        if (!m_paletteFollow) {
            m_paletteFollow = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_paletteFollow = false;
                    followPalette();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    if (e->type() != QEvent::FontChange)
        return;
    if (m_html.isEmpty())
        prepare(m_document, font());
    // The next layout takes the new font.
    m_laidOutFor = QSize();
    layOutAgain();
}
