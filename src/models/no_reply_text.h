#pragma once

#include <QString>

#include "data_parsers/result.h"
#include "models/http_factory/http_client_factory.h"

// What the user is told when a request got no reply at all, in the client's
// usual words: "Отсутствует интернет соединение" when no connection could be
// made, "Сервер не отвечает!" after the silence time-out, "Проблема с интернет
// соединением!" when the connection broke, the server's close of the kept
// connection the request went on, the proxy's refusal, the refused
// certificate with its cause, the server's demand for a client certificate
// or for an old TLS version, a reply over the size bound, a request refused
// before it was sent (with why). Empty where nothing is to be told: a reply
// came, or the client itself ended the request.
QString noReplyText(const HttpResult &result);

// The failure of a request that got no reply: its kind, what the user is told
// (noReplyText; the transport's words where that is empty) and the
// transport's words as its details.
Failure noReplyFailure(const HttpResult &result);
// A kind of failure the user is told of when it ends a request (noReplyText).
bool isNoReply(FailureKind kind);

// The text a step of the sign-in shows for its failure, except that a proxy
// that refused, a refused certificate, the server's demand for a client
// certificate or an old TLS version are named as the cause.
QString stepFailureText(const HttpResult &result, const QString &stepText);

inline const QString kProxyCredentialsRefused = QStringLiteral("Прокси-сервер не принял логин или пароль");
inline const QString kProxyConnectionRefused = QStringLiteral("Прокси-сервер отказал в соединении");
