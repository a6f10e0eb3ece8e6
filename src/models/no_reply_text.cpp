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
        return result.error;
    case HttpFailure::NotSent:
        return QStringLiteral("Запрос не отправлен: ") + result.error;
    case HttpFailure::None:
    case HttpFailure::Cancelled:
        break;
    }
    return {};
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
        return stepText;
    }
}
