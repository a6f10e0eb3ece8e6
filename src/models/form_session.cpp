// The form session's request road, its last reply, and what it asks of the window.

#include "models/form_session.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "data_parsers/logger.h"
#include "models/app_context.h"
#include "models/no_reply_text.h"
#include "models/page_host.h"

void unbound(const char *what)
{
    logger().i(QStringLiteral("%1: not available, answered as cancelled").arg(QLatin1StringView(what)));
}

FormSession::FormSession(AppContext *context, QObject *parent) : QObject(parent), m_context(context) {}

// Entries are appended without looking for duplicates, so a "Content-Type" in own is added after
// the JSON one and does not replace it. With withGuid false and one own header, the list is
// "Content-Type", that header, then "VeskWebSrv" if set.
FormSession::Headers FormSession::requestHeaders(const Headers &own, bool withGuid) const
{
    Headers h;
    if (withGuid)
        h.append(qMakePair(QByteArrayLiteral("LicGUID"), licGUID.toUtf8()));
    h.append(qMakePair(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")));
    h += own;
    if (!veskWebSrv.isEmpty())
        h.append(qMakePair(QByteArrayLiteral("VeskWebSrv"), veskWebSrv.toUtf8()));
    return h;
}

// The arguments are taken by value because the coroutine outlives the call: references to a
// caller's temporaries would dangle once it suspends.
QCoro::Task<FormSession::Reply> FormSession::send(QByteArray method, QByteArray pathAndQuery, Headers headers,
                                                  QByteArray body, std::shared_ptr<HttpBodySource> stream,
                                                  HttpCancelPtr cancel)
{
    // The session may be deleted while the request is awaited. This pointer then turns null, and
    // it is tested before any member is used again.
    QPointer<FormSession> self(this);
    // Nothing goes out once the session has ended (its identity is cleared).
    if (url.isEmpty())
        co_return sessionEnded();
    const QUrl address = requestUrl(url, pathAndQuery);
    logger().i(address.toString());
    if (!address.isValid() || (address.scheme() != u"http" && address.scheme() != u"https"))
        co_return Failure{QStringLiteral("Неверный адрес сервера: ") + address.toString()};
    // Copied before the wait, so that the reply can be matched against the session that asked for
    // it.
    const SessionIdentity session = sessionIdentity();
    // The session's request road: its client and proxy, no redirects, sent once.
    // What it moves is shown beside the busy indicator once it runs long.
    HttpProgressPtr progress = m_context ? m_context->load().followTransfer() : HttpProgressPtr();
    HttpResult reply;
    if (stream)
        reply = co_await httpSendStream(http, method, address, headers, stream, cancel, progress);
    else
        reply = co_await httpSend(http, method, address, headers, body, cancel, progress);
    progress.reset();
    // A reply that comes after its session ended is dropped.
    if (!self || !isSession(session))
        co_return sessionEnded();
    // Only a missing reply is a failure here. A 404 or 500 that arrived is returned as an
    // HttpReply, so callers must check its status.
    if (!reply.replied)
        co_return noReplyFailure(reply);
    co_return HttpReply{reply.status, reply.body};
}

void FormSession::setLastReply(ReplyText text)
{
    m_lastReply = std::move(text);
    emit lastReplyChanged();
}

// Each call needs its own unblocked(); busy() pairs them by itself.
void FormSession::blocked()
{
    if (m_context)
        m_context->load().blocked();
}

void FormSession::unblocked()
{
    if (m_context)
        m_context->load().unblocked();
}

BusyHold FormSession::busy() { return BusyHold(m_context ? &m_context->load() : nullptr); }

PageHost *FormSession::pageHost() const { return m_context ? m_context->pageHost() : nullptr; }

QWidget *FormSession::navigatorContext() const { return pageHost() ? pageHost()->dialogContext() : nullptr; }

// Ownership passes in either case: after false the page has been deleted, or was null, and must
// not be used.
bool FormSession::pushPage(QWidget *page)
{
    PageHost *host = pageHost();
    if (!page)
        return false;
    if (!host) {
        delete page;
        return false;
    }
    host->pushPage(page);
    return true;
}

// A null context is passed on as it is, not replaced by navigatorContext().
void FormSession::showMsg(const QString &text, QObject *context)
{
    emit messageRequested(QStringLiteral("Информация"), text, context);
}

void FormSession::showError(const QString &text, QObject *context)
{
    emit messageRequested(QStringLiteral("Ошибка"), text, context);
}
