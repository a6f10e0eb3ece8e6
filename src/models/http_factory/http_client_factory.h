#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>

#include "json_models/autorization_entity/proxy_data.h"

// The session's HTTP client. One client is shared by the session model and
// the form engine; it is replaced, never closed, so a request that runs while
// it is rebuilt finishes on the old one (each request keeps a reference).
using HttpClient = std::shared_ptr<QNetworkAccessManager>;
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request header; the value goes as UTF-8.
inline QPair<QByteArray, QByteArray> httpHeader(const char *name, const QString &value)
{
    return {QByteArray(name), value.toUtf8()};
}

// A client configured from the proxy settings: with the proxy on, every
// request goes through the HTTP proxy host:port with Basic credentials.
// TLS errors are never ignored. Nothing when the port is not a number.
HttpClient httpClient(const ProxyData &data);
// A client without any proxy (the ESIA organisation request).
HttpClient plainHttpClient();

// A reply that arrived: its status (any) and body.
struct HttpReply {
    int status = 0;
    QByteArray body;
};

// Why no reply came, as far as the client can tell.
enum class HttpFailure {
    None,              // a reply came
    Unreachable,       // no connection could be made (refused, no such host, no network)
    Dropped,           // the connection broke before the answer
    ClosedByServer,    // the server closed the kept connection the request was written on
    Silent,            // nothing came for the whole time-out
    ProxyCredentials,  // the proxy refused its login or password (407)
    ProxyRefused,      // the proxy refused the connection (its port closed; a CONNECT answered 403, or
                       // 503 or 404 when it could not reach the server), or answered a plain HTTP request
                       // with an error of its own (repliedByProxy)
    Certificate,       // the server's certificate was refused
    ClientCertificate, // the server asked for a client certificate (the client has none to give)
    ProtocolVersion,   // the server speaks only TLS versions the client refuses (1.0, 1.1), or refused the client's
    Cancelled,         // ended by the client (HttpCancel)
    NotSent,           // refused before sending: no client, a bad address or header
    TooLarge,          // the reply was over the limit
};

struct HttpResult {
    bool replied = false; // a status line arrived
    int status = 0;
    QByteArray body;
    QString error; // why no reply came
    HttpFailure failure = HttpFailure::None;
    QString text() const { return QString::fromUtf8(body); }
};

// Sends one request and waits for it; nothing reaches the server twice (the
// connection rules, the time-out and the reply limit: http_send.h). Redirects are
// not followed (a 3xx is the reply). A null body means none; bodies without a
// content type of their own go as "text/plain; charset=utf-8". Header names
// and values with control characters are refused without sending.
// Requests sent and not yet ended, with that address path (all when empty).
int httpRequestsUnderWay(const QString &path = {});

QCoro::Task<HttpResult> httpSend(HttpClient client, QByteArray method, QUrl url, HttpHeaders headers,
                                 QByteArray body = {});

// A compact JSON object of text members, in the order given.
QByteArray jsonObjectText(const QList<QPair<QString, QString>> &members);

// A query value percent-encoded as a URI component.
QByteArray queryValue(const QString &value);
// An address from a base address and an already encoded path and query.
QUrl requestUrl(const QString &base, const QByteArray &pathAndQuery);
