/*
 * Turns the failure of an HTTP exchange into a text for the user and a FailureKind. noReplyFailure
 * joins two switches over the same enum, noReplyText for the words and noReplyKind for the kind,
 * while stepFailureText borrows noReplyText for proxy and TLS causes only.
 */
#include "models/no_reply_text.h"

QString noReplyText(const HttpResult &result)
{
    switch (result.failure) {
    case HttpFailure::Unreachable:
        return QStringLiteral("Отсутствует интернет соединение");
    case HttpFailure::Silent:
        return QStringLiteral("Сервер не отвечает!");
    case HttpFailure::Dropped:
        return QStringLiteral("Проблема с интернет соединением!");
    case HttpFailure::ClosedByServer:
        return QStringLiteral("Соединение закрыто сервером до ответа, действие могло не выполниться");
    case HttpFailure::ProxyCredentials:
        return kProxyCredentialsRefused;
    case HttpFailure::ProxyRefused:
        return kProxyConnectionRefused;
    case HttpFailure::Certificate:
    case HttpFailure::ClientCertificate:
    case HttpFailure::ProtocolVersion:
    case HttpFailure::TooLarge:
        // For these four result.error itself is shown to the user, so it has to be a readable
        // text.
        return result.error;
    case HttpFailure::NotSent:
        return QStringLiteral("Запрос не отправлен: ") + result.error;
    case HttpFailure::None:
    case HttpFailure::Cancelled:
        break;
    }
    return {};
}

namespace {
// The three TLS failures share one kind, so only the text tells them apart. None leaves the switch
// and ends as Failed.
FailureKind noReplyKind(HttpFailure failure)
{
    switch (failure) {
    case HttpFailure::Unreachable:
    case HttpFailure::Silent:
    case HttpFailure::Dropped:
    case HttpFailure::ClosedByServer:
        return FailureKind::NoReply;
    case HttpFailure::ProxyCredentials:
    case HttpFailure::ProxyRefused:
        return FailureKind::Proxy;
    case HttpFailure::Certificate:
    case HttpFailure::ClientCertificate:
    case HttpFailure::ProtocolVersion:
        return FailureKind::Certificate;
    case HttpFailure::TooLarge:
        return FailureKind::TooLarge;
    case HttpFailure::NotSent:
        return FailureKind::Refused;
    case HttpFailure::Cancelled:
        return FailureKind::Cancelled;
    case HttpFailure::None:
        break;
    }
    return FailureKind::Failed;
}
} // namespace

Failure noReplyFailure(const HttpResult &result)
{
    const QString told = noReplyText(result);
    // Silent, for example, gives NoReply, "Сервер не отвечает!" and result.error as details;
    // Cancelled has no text, so result.error fills both places.
    return Failure{noReplyKind(result.failure), told.isEmpty() ? result.error : told, result.error};
}

bool isNoReply(FailureKind kind)
{
    // True for the kinds noReplyKind gives to failures that have their own case in noReplyText; a
    // failure added there needs the same choice here.
    switch (kind) {
    case FailureKind::NoReply:
    case FailureKind::Refused:
    case FailureKind::TooLarge:
    case FailureKind::Certificate:
    case FailureKind::Proxy:
        return true;
    case FailureKind::Failed:
    case FailureKind::SessionEnded:
    case FailureKind::Gone:
    case FailureKind::Cancelled:
        break;
    }
    return false;
}

QString stepFailureText(const HttpResult &result, const QString &stepText)
{
    switch (result.failure) {
    case HttpFailure::ProxyCredentials:
    case HttpFailure::ProxyRefused:
    case HttpFailure::Certificate:
    case HttpFailure::ClientCertificate:
    case HttpFailure::ProtocolVersion:
        return noReplyText(result);
    default:
        // Silent or TooLarge, for example, end here, and result.error is then left out of the
        // text.
        return stepText;
    }
}
