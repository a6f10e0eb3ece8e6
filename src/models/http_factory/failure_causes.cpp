/*
 * Sorts failed replies by error code, text, status and body, keeping no state, so that transmit()
 * can pick a resend, a TLS refusal or an ordinary result.
 */
#include "models/http_factory/failure_causes.h"

#include <QUrl>

Http2Unprocessed http2Unprocessed(const QNetworkReply &reply, bool answered)
{
    const QString scheme = reply.url().scheme();
    // A yes from here lets sendOnce() send even a POST again, so a single answered byte rules it
    // out.
    if (answered || (scheme != u"https" && scheme != u"http"))
        return Http2Unprocessed::No;
    if (reply.error() == QNetworkReply::ProtocolUnknownError)
        return Http2Unprocessed::NotStarted;
    if (reply.error() == QNetworkReply::ProtocolFailure && reply.errorString() == u"Server refused a stream")
        return Http2Unprocessed::Refused;
    return Http2Unprocessed::No;
}

HttpFailure tlsRefusal(QNetworkReply::NetworkError error, const QString &text)
{
    // Plain network failures share these codes, so only the text below decides.
    if (error != QNetworkReply::SslHandshakeFailedError && error != QNetworkReply::UnknownNetworkError &&
        error != QNetworkReply::RemoteHostClosedError)
        return HttpFailure::None;
    if (text.contains(u"unsupported protocol") || text.contains(u"alert protocol version"))
        return HttpFailure::ProtocolVersion;
    if (text.contains(u"alert certificate required"))
        return HttpFailure::ClientCertificate;
    return HttpFailure::None;
}

bool clientCertificatePage(int status, const QByteArray &body)
{
    // A 400 page of 4096 bytes or more is not searched and stays an ordinary reply.
    return status == 400 && body.size() < 4096 && body.contains("400 No required SSL certificate was sent");
}
