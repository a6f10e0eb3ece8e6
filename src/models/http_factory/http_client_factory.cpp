#include "models/http_factory/http_client_factory.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    bool hasContentType = false;
    for (const auto &[name, value] : headers) {
        if (value.contains('\r') || value.contains('\n') || name.contains('\r') || name.contains('\n')) {
            result.error = QStringLiteral("Недопустимое значение заголовка ") + QString::fromLatin1(name);
            co_return result;
        }
        if (name.compare("content-type", Qt::CaseInsensitive) == 0)
            hasContentType = true;
        request.setRawHeader(name, value.isNull() ? QByteArray("") : value);
    }
    QNetworkReply *reply = nullptr;
    if (body.isNull()) {
        reply = client->sendCustomRequest(request, method);
    } else {
        if (!hasContentType)
            request.setRawHeader("Content-Type", "text/plain; charset=utf-8");
        reply = client->sendCustomRequest(request, method, body);
    }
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

QByteArray queryValue(const QString &value)
{
    return QUrl::toPercentEncoding(value, "!*'()");
}

QUrl requestUrl(const QString &base, const QByteArray &pathAndQuery)
{
    return QUrl::fromEncoded(base.toUtf8() + pathAndQuery, QUrl::TolerantMode);
}
