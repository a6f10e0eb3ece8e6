#pragma once

#include <QNetworkReply>
#include <QString>

#include "models/http_factory/http_client_factory.h"

// What Qt 6.4 and OpenSSL tell of a failed request that the client reads a
// cause from: the codes, and where the code is shared, their texts.

// Why Qt 6.4 failed an HTTP/2 request that the server provably did not
// process (RFC 9113 8.7), before any byte of its answer came
// (qhttp2protocolhandler.cpp): a request still queued when a GOAWAY came, or
// sent on the connection after it, is failed with ProtocolUnknownError
// ("GOAWAY received, cannot start a request"; Qt gives that error to no other
// http or https request it does not redirect); a stream the server reset
// with REFUSED_STREAM fails with ProtocolFailure, which other reset codes
// share, and the text Qt gives only that code (not translated). A stream
// above GOAWAY's last stream id is a ContentReSendError (read where that
// error is).
enum class Http2Unprocessed { No, NotStarted, Refused };
Http2Unprocessed http2Unprocessed(const QNetworkReply &reply, bool answered);

// A TLS handshake (or the connection right after it) that the server ended
// for a cause of its own, told by OpenSSL's reason in Qt's error text: it
// speaks only a TLS version the client refuses, or refused the client's; it
// asked for a client certificate and ends a connection without one (TLS 1.3
// tells it by its alert, TLS 1.2 by a bare handshake failure, which is not
// told apart from others). None for any other error.
HttpFailure tlsRefusal(QNetworkReply::NetworkError error, const QString &text);

// nginx's own page for a client certificate it asked for over TLS 1.2 and
// did not get (ssl_verify_client on): it answers for the server, which the
// request never reached.
bool clientCertificatePage(int status, const QByteArray &body);
