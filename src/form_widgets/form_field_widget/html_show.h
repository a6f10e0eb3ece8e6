#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QTextBrowser>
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

    // The addresses asked for and refused, in order (diagnostics, tests).
    QList<QUrl> refused() const { return m_refused; }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QList<QUrl> m_refused;
};

// The HTML of a panel shown as it came, read-only: no scripts run, nothing is
// loaded and links are not followed. A long text is read into its document on
// a worker; the view is empty until it comes (documentReady), and a view that
// is gone by then takes none.
class HtmlShow final : public QTextBrowser {
    Q_OBJECT
public:
    // Texts up to this many characters are read at once (a few milliseconds).
    static constexpr qsizetype kInlineChars = 32 * 1024;

    explicit HtmlShow(const FSectionPanel &panel, QWidget *parent = nullptr);

    RefusingDocument *refusingDocument() const { return m_document; }
    bool isLoading() const { return m_reading != nullptr; }

signals:
    void documentReady();

protected:
    QVariant loadResource(int type, const QUrl &name) override;

    // A document read on a worker, until the view takes it; one nobody takes
    // is deleted in its thread.
    struct ReadDocument {
        RefusingDocument *document = nullptr;
        ~ReadDocument();
    };

private:
    void documentRead();

    RefusingDocument *m_document;
    QFutureWatcher<std::shared_ptr<ReadDocument>> *m_reading = nullptr;
};
