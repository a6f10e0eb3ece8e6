/*
 * Resolves a location string to a page and the data that page needs. resolve reduces its input to
 * a bare path with pathOf, then tries the fixed paths and the patterns in turn, looping when a
 * redirect changes the path. Nothing is remembered between calls: the caller passes in whether the
 * home screen is open, and the result records the paths passed through.
 */
#include "app/router.h"

#include <QRegularExpression>
#include <QUrl>

namespace {
// Decoding comes after matching, so an encoded slash stays inside its segment: "Doca%2Fb" is
// captured as "a%2Fb" and returned as "a/b".
QString param(const QRegularExpressionMatch &m, int n) { return QUrl::fromPercentEncoding(m.captured(n).toUtf8()); }

const QRegularExpression &deepLink()
{
    static const QRegularExpression re(QStringLiteral("^/appload/Prog([^/]+)/Type([^/]+)/Doc([^/]+)$"));
    return re;
}
const QRegularExpression &deepLinkPage()
{
    static const QRegularExpression re(QStringLiteral("^/appload/Prog([^/]+)/Type([^/]+)/Doc([^/]+)/page$"));
    return re;
}
const QRegularExpression &testLink()
{
    static const QRegularExpression re(QStringLiteral("^/appload/testlink([^/]+)$"));
    return re;
}
} // namespace

QString Router::pathOf(const QString &location)
{
    static const QRegularExpression queryOrFragment(QStringLiteral("[?#]"));
    QString path = location;
    if (const qsizetype cut = path.indexOf(queryOrFragment); cut >= 0)
        path.truncate(cut);
    // A full link: keep its path.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (scheme.match(path).hasMatch()) {
        const QUrl url(path);
        // The path stays percent-encoded here, because param decodes the captures later.
        path = url.path(QUrl::FullyEncoded);
    }
    if (path.isEmpty())
        path = QStringLiteral("/");
    return path;
}

RouteResult Router::resolve(const QString &location, bool homeOpened)
{
    RouteResult r;
    QString path = pathOf(location);
    // Two redirects at most: "/appload" -> "/", deep link -> ".../page".
    for (int hop = 0; hop < 3; ++hop) {
        r.redirects << path;
        r.location = path;
        if (path == u"/") {
            r.page = RouteResult::Page::StartScreen;
            return r;
        }
        if (path == u"/appload") {
            path = QStringLiteral("/");
            continue;
        }
        if (const auto m = deepLink().match(path); m.hasMatch()) {
            if (homeOpened) {
                // The next pass sees "/" and ends there, so formData stays at its default and the
                // request travels in programStart alone.
                r.programStart = FormData(param(m, 1), param(m, 2), param(m, 3));
                path = QStringLiteral("/");
            } else {
                // The longer path no longer matches deepLink, whose last segment allows no slash,
                // so the next pass falls to deepLinkPage.
                path += QStringLiteral("/page");
            }
            continue;
        }
        if (const auto m = deepLinkPage().match(path); m.hasMatch()) {
            r.page = RouteResult::Page::StartScreen;
            r.formData = FormData(param(m, 1), param(m, 2), param(m, 3));
            return r;
        }
        if (const auto m = testLink().match(path); m.hasMatch()) {
            r.page = RouteResult::Page::TestPage;
            r.itemId = param(m, 1);
            return r;
        }
        break;
    }
    // No route: the start screen with an empty request.
    r.page = RouteResult::Page::StartScreen;
    // location keeps the unmatched path; it isn't reset to "/".
    r.formData = FormData::empty();
    return r;
}
