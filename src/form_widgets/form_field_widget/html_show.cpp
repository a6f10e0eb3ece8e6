#include "form_widgets/form_field_widget/html_show.h"

#include <QCoreApplication>
#include <QFont>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "data_parsers/logger.h"

QVariant RefusingDocument::loadResource(int, const QUrl &name)
{
    // Not the base: it would read local files for addresses nobody answered.
    m_refused.append(name);
    logger().i(QStringLiteral("HTML view: not loaded: ") + name.toString());
    return {};
}

HtmlShow::ReadDocument::~ReadDocument()
{
    if (!document)
        return;
    if (document->thread() == QThread::currentThread())
        delete document;
    else
        document->deleteLater();
}

HtmlShow::HtmlShow(const FSectionPanel &panel, QWidget *parent)
    : QTextBrowser(parent), m_document(new RefusingDocument(this))
{
    setObjectName(QStringLiteral("htmlShow"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setDocument(m_document);
    if (panel.content.isEmpty())
        return;
    if (panel.content.size() <= kInlineChars) {
        setHtml(panel.content);
        return;
    }
    m_reading = new QFutureWatcher<std::shared_ptr<ReadDocument>>(this);
    connect(m_reading, &QFutureWatcherBase::finished, this, &HtmlShow::documentRead);
    m_reading->setFuture(QtConcurrent::run([html = panel.content, font = m_document->defaultFont(), ui = thread()] {
        auto read = std::make_shared<ReadDocument>();
        read->document = new RefusingDocument;
        read->document->setDefaultFont(font);
        read->document->setHtml(html);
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
    if (!read || !read->document)
        return;
    RefusingDocument *document = std::exchange(read->document, nullptr);
    document->setParent(this);
    setDocument(document);
    delete m_document;
    m_document = document;
    emit documentReady();
}

QVariant HtmlShow::loadResource(int, const QUrl &)
{
    // setSource() and its kin would load pages; nothing is ever loaded.
    return {};
}
