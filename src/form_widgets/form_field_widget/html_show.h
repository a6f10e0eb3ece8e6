#pragma once

class QThreadPool;

#include <QAbstractScrollArea>
#include <QColor>
#include <QFutureWatcher>
#include <QList>
#include <QTextDocument>
#include <QUrl>

#include <memory>

#include "json_models/form_elements/form_section_panel.h"

// A document that loads nothing: every picture, style sheet or other address
// the HTML names is refused (network, files and resources alike).
class RefusingDocument final : public QTextDocument {
    Q_OBJECT
public:
    explicit RefusingDocument(QObject *parent = nullptr) : QTextDocument(parent) {}

    // The addresses asked for and refused, each once, in order (diagnostics, tests).
    QList<QUrl> refused() const { return m_refused; }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QList<QUrl> m_refused;
};

// The HTML of a panel shown as it came, read-only: no scripts run, nothing is
// loaded and links are not followed. The view draws a document laid out at its
// width, only the part in sight. A long text is read and laid out on a worker;
// the view is empty until it comes (documentReady), and a view that is gone by
// then takes none. A new width lays a long text out again on a worker, the
// old layout showing meanwhile.
class HtmlShow final : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Texts up to this many characters are read and laid out at once (a few
    // milliseconds).
    static constexpr qsizetype kInlineChars = qsizetype{32} * 1024;
    // Where long texts are read: one thread, kept for the life of the process.
    static QThreadPool *readingPool();

    explicit HtmlShow(const FSectionPanel &panel, QWidget *parent = nullptr);
    ~HtmlShow() override;

    RefusingDocument *refusingDocument() const { return m_document; }
    // A document for the view's size is still being read.
    bool isLoading() const { return m_loading; }
    QString toPlainText() const { return m_plainText; }

signals:
    void documentReady();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *e) override;
    void changeEvent(QEvent *e) override;

    // A document read and laid out on a worker, until the view takes it; one
    // nobody takes is deleted in its thread.
    struct ReadDocument {
        RefusingDocument *document = nullptr;
        QString plainText;
        ~ReadDocument();
    };

private:
    void layOutAgain();
    void documentRead();
    void updateScrollBars();
    // The links in the view's link colour, once it has changed.
    void followPalette();

    QString m_html; // kept for a long text, to lay it out again at a new size
    RefusingDocument *m_document;
    QString m_plainText;
    QSize m_laidOutFor; // the view size the document (or the one being read) is laid out for
    bool m_loading = false;
    QFutureWatcher<std::shared_ptr<ReadDocument>> *m_reading = nullptr;
    bool m_readAgain = false; // the view or font changed while m_reading ran
    QColor m_linkColour;      // the links' colour in m_document
    bool m_paletteFollow = false;
};
