#pragma once

#include <QNetworkProxy>

class QNetworkAccessManager;

// Gives client the user's HTTP proxy (or none, for NoProxy). A request to an
// http:// server goes to the proxy whole and carries the proxy's Basic
// credentials in its own header (httpSend sets it): Qt is given none for it,
// so that a 407 ends the request as ProxyAuthenticationRequiredError. Given
// them, Qt answers the 407 by sending the request again, which the body
// refuses (it never rewinds), and the refusal would read as a broken
// connection. A request to an https:// server goes through the proxy's
// CONNECT tunnel, whose challenge Qt answers with the credentials.
// Credentials go as UTF-8 either way.
void setHttpProxy(QNetworkAccessManager &client, const QNetworkProxy &proxy);

// The proxy client was given, with its credentials as the user typed them
// (NoProxy when none).
QNetworkProxy httpProxy(const QNetworkAccessManager &client);
