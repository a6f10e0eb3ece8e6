#pragma once

#include <QString>

#include "models/http_factory/http_client_factory.h"

// What the user is told when a request got no reply at all, in the client's
// usual words: "Отсутствует интернет соединение" when no connection could be
// made, "Сервер не отвечает!" after the silence time-out, "Проблема с интернет
// соединением!" when the connection broke, the proxy's refusal, or the
// refused certificate with its cause. Empty where nothing is to be told: a
// reply came, the client itself ended the request, or never sent it.
QString noReplyText(const HttpResult &result);

// The text a step of the sign-in shows for its failure, except that a proxy
// that refused and a refused certificate are named as the cause.
QString stepFailureText(const HttpResult &result, const QString &stepText);

inline const QString kProxyCredentialsRefused = QStringLiteral("Прокси-сервер не принял логин или пароль");
inline const QString kProxyConnectionRefused = QStringLiteral("Прокси-сервер отказал в соединении");
