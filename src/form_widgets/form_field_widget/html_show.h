#pragma once

#include <QList>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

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
// loaded and links are not followed.
class HtmlShow final : public QTextBrowser {
    Q_OBJECT
public:
    explicit HtmlShow(const FSectionPanel &panel, QWidget *parent = nullptr);

    RefusingDocument *refusingDocument() const { return m_document; }

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    RefusingDocument *m_document;
};
