/*
 * Parses the text strictly, then drops relative, non-web and hostless addresses in turn;
 * "page.html" yields nothing.
 */
#include "models/external_link.h"

std::optional<QUrl> externalLink(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    if (url.scheme() != u"http" && url.scheme() != u"https")
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    return url;
}
