#include "form_widgets/form_field_widget/html_show.h"

#include "data_parsers/logger.h"

QVariant RefusingDocument::loadResource(int, const QUrl &name)
{
    // Not the base: it would read local files for addresses nobody answered.
    m_refused.append(name);
    logger().i(QStringLiteral("HTML view: not loaded: ") + name.toString());
    return {};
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
    if (!panel.content.isEmpty())
        setHtml(panel.content);
}

QVariant HtmlShow::loadResource(int, const QUrl &)
{
    // setSource() and its kin would load pages; nothing is ever loaded.
    return {};
}
