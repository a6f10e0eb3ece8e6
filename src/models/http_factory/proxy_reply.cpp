#include "models/http_factory/proxy_reply.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// The members of a list header (a Structured Field list, a Via), split at
// the commas outside quoted strings and comments.
QList<QByteArray> listMembers(const QByteArray &value)
{
    QList<QByteArray> members;
    QByteArray member;
    bool quoted = false;
    int comment = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (quoted) {
            if (c == '\\' && i + 1 < value.size())
                member += value.at(i++);
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            ++comment;
        } else if (c == ')' && comment > 0) {
            --comment;
        } else if (c == ',' && comment == 0) {
            members << member.trimmed();
            member.clear();
            continue;
        }
        member += c;
    }
    if (!member.trimmed().isEmpty())
        members << member.trimmed();
    return members;
}

// A Proxy-Status member carries an "error" parameter: that proxy made the
// reply for an error of its own.
bool proxyStatusError(const QByteArray &value)
{
    for (const QByteArray &member : listMembers(value)) {
        // Parameters follow the member's name, each after a ';'.
        qsizetype at = member.indexOf(';');
        while (at >= 0) {
            const QByteArray parameter = member.mid(at + 1).trimmed();
            if (parameter.startsWith("error=") || parameter == "error")
                return true;
            at = member.indexOf(';', at + 1);
        }
    }
    return false;
}

// The product of a "Server" value or of a Via entry's comment
// ("squid/5.7" -> "squid"), lower case.
QByteArray product(const QByteArray &text)
{
    QByteArray name = text.trimmed();
    const qsizetype end = name.indexOf('/');
    if (end >= 0)
        name.truncate(end);
    const qsizetype space = name.indexOf(' ');
    if (space >= 0)
        name.truncate(space);
    return name.toLower();
}

// The products the Via entries name: "1.1 host (squid/5.7)" names "squid",
// "1.1 tinyproxy" names "tinyproxy" (a pseudonym stands for the hop).
QList<QByteArray> viaProducts(const QByteArray &via)
{
    QList<QByteArray> products;
    for (const QByteArray &entry : listMembers(via)) {
        const qsizetype open = entry.indexOf('(');
        const qsizetype close = entry.lastIndexOf(')');
        if (open >= 0 && close > open)
            products << product(entry.mid(open + 1, close - open - 1));
        const QList<QByteArray> words = entry.left(open >= 0 ? open : entry.size()).simplified().split(' ');
        if (words.size() >= 2)
            products << product(words.at(1));
    }
    return products;
}

bool namesProxy(const QByteArray &text)
{
    const QByteArray lower = text.toLower();
    return lower.contains("squid") || lower.contains("tinyproxy") || lower.contains("privoxy");
}

} // namespace

bool repliedByProxy(const QNetworkReply &reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 400 || status == 407)
        return false;
    if (proxyStatusError(reply.rawHeader("Proxy-Status")) || reply.hasRawHeader("X-Squid-Error"))
        return true;
    const QByteArray server = reply.rawHeader("Server");
    const QByteArray via = reply.rawHeader("Via");
    if (!server.isEmpty() && !via.isEmpty())
        return viaProducts(via).contains(product(server));
    const QByteArray reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    return via.isEmpty() && (namesProxy(product(server)) || namesProxy(reason));
}

HttpFailure proxyReplyFailure(const QNetworkReply &reply)
{
    if (!repliedByProxy(reply))
        return HttpFailure::None;
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 401 ? HttpFailure::ProxyCredentials
                                                                                    : HttpFailure::ProxyRefused;
}
