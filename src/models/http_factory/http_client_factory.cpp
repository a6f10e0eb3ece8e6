#include "models/http_factory/http_client_factory.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <cstring>

#include <QCoroNetworkReply>

#include "json_models/json_writer.h"

HttpClient httpClient(const ProxyData &data)
{
    std::optional<quint16> port = data.portNumber();
    if (data.isOn && !port)
        return nullptr;
    auto client = std::make_shared<QNetworkAccessManager>();
    if (data.isOn) {
        // The credentials answer the proxy's Basic challenge (realm "main").
        client->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, data.host, *port, data.login, data.password));
    } else {
        client->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
    return client;
}

HttpClient plainHttpClient()
{
    auto client = std::make_shared<QNetworkAccessManager>();
    client->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    return client;
}

namespace {

// A request body that the network layer can send once. Qt's HTTP layer
// silently sends a request again when the connection drops before the answer;
// it rewinds the body for that, and a body that refuses to rewind once its
// connection was opened turns the second transmission into an error before
// anything is written. (A request that never left, queued on a connection
// that was closing, may still be rewound and sent.) GET requests carry an
// empty one for the same reason.
class SendOnceBody final : public QIODevice {
public:
    explicit SendOnceBody(QByteArray data, QObject *parent = nullptr) : QIODevice(parent), m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }
    // A connection was opened for the request, or the request written.
    void markSent() { m_sent = true; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    bool reset() override { return !m_sent && QIODevice::reset(); }
    bool seek(qint64 pos) override { return (!m_sent || pos == QIODevice::pos()) && QIODevice::seek(pos); }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        m_sent = true;
        const qint64 n = qMin(max, qint64(m_data.size()) - pos());
        if (n <= 0)
            return 0;
        std::memcpy(out, m_data.constData() + pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    bool m_sent = false;
};

// Control characters (HTAB aside) would let a value from the server end the
// header or cut it short.
bool headerTextAllowed(const QByteArray &text)
{
    return std::none_of(text.cbegin(), text.cend(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

// Header names are ours: visible ASCII only.
bool headerNameAllowed(const QByteArray &name)
{
    return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7f && c != ':';
    });
}

} // namespace

QCoro::Task<HttpResult> httpSend(HttpClient client, QByteArray method, QUrl url, HttpHeaders headers, QByteArray body)
{
    HttpResult result;
    if (!client) {
        result.error = QStringLiteral("HTTP-клиент не создан");
        co_return result;
    }
    if (!url.isValid()) {
        result.error = QStringLiteral("Неверный адрес: ") + url.errorString();
        co_return result;
    }
    QNetworkRequest request(url);
    // Session headers never follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    bool hasContentType = false;
    for (const auto &[name, value] : headers) {
        if (!headerTextAllowed(value) || !headerNameAllowed(name)) {
            result.error =
                QStringLiteral("Недопустимое значение заголовка ") + QString::fromLatin1(name.toPercentEncoding());
            co_return result;
        }
        if (name.compare("content-type", Qt::CaseInsensitive) == 0)
            hasContentType = true;
        request.setRawHeader(name, value.isNull() ? QByteArray("") : value);
    }
    if (!body.isNull() && !hasContentType)
        request.setRawHeader("Content-Type", "text/plain; charset=utf-8");
    // A plain HTTP request through the proxy carries the proxy's Basic
    // credentials from the start: a challenge would need the body sent again,
    // which SendOnceBody refuses. (HTTPS goes through a CONNECT tunnel, whose
    // challenge the socket answers by itself.)
    const QNetworkProxy proxy = client->proxy();
    if (proxy.type() == QNetworkProxy::HttpProxy && !proxy.user().isEmpty() && url.scheme() == u"http")
        request.setRawHeader("Proxy-Authorization",
                             "Basic " + (proxy.user() + u':' + proxy.password()).toUtf8().toBase64());
    // A fresh connection for every request: on a kept-alive one the peer may
    // close it just as the request goes out, and that request would need the
    // second transmission that SendOnceBody refuses.
    request.setRawHeader("Connection", "close");
    auto *payload = new SendOnceBody(body.isNull() ? QByteArray() : body);
    QNetworkReply *reply = client->sendCustomRequest(request, method, payload);
    payload->setParent(reply);
    // Both reach this thread before any rewind the network thread asks for afterwards.
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, payload, &SendOnceBody::markSent);
    QObject::connect(reply, &QNetworkReply::requestSent, payload, &SendOnceBody::markSent);
    QPointer<QNetworkReply> guard(reply);
    co_await reply;
    if (!guard) {
        result.error = QStringLiteral("Запрос прерван");
        co_return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && reply->error() != QNetworkReply::ProxyAuthenticationRequiredError) {
        result.replied = true;
        result.status = status.toInt();
        result.body = reply->readAll();
    } else if (reply->error() == QNetworkReply::ContentReSendError) {
        // The connection dropped after the request went out; it is not sent again.
        result.error = QStringLiteral("Соединение прервано до ответа сервера");
    } else {
        result.error = reply->errorString();
    }
    reply->deleteLater();
    co_return result;
}

QByteArray jsonObjectText(const QList<QPair<QString, QString>> &members)
{
    OrderedJsonObject object;
    for (const auto &[name, value] : members)
        object.add(name, value);
    return object.bytes();
}

QByteArray queryValue(const QString &value) { return QUrl::toPercentEncoding(value, "!*'()"); }

QUrl requestUrl(const QString &base, const QByteArray &pathAndQuery)
{
    return QUrl::fromEncoded(base.toUtf8() + pathAndQuery, QUrl::TolerantMode);
}
