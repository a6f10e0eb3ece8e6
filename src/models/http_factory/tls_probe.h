#pragma once

#include <QNetworkProxy>
#include <QString>

#include <functional>

class QObject;

// Why a server ends TLS connections right after their handshake, seen on a
// connection of the probe's own: Qt 6.4 tells nothing of the alert that
// ends an HTTP/2 connection once the handshake is done (its streams are
// never finished), where TLS 1.3 tells a missing client certificate. The
// probe does the handshake (offering HTTP/2, as the session does), sends
// nothing, and calls done once with what the server's alert said: it asked
// for a client certificate, or refused the TLS version; neither (the
// handshake ended otherwise, or no alert came within a few seconds).
enum class TlsProbeCause { None, ClientCertificate, ProtocolVersion };
void probeTls(QObject *owner, const QString &host, quint16 port, const QNetworkProxy &proxy,
              std::function<void(TlsProbeCause)> done);
