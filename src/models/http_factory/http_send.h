#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>

#include "models/http_factory/http_client_factory.h"

// The rules every request of the client follows (httpSend):
// - Nothing reaches the server twice. A POST (any request with a body) goes
//   on a connection opened for it alone and closed after it, which the peer
//   cannot have closed beforehand; a connection that drops after the request
//   left is a failure, never a second transmission.
// - A GET goes the same way: a kept-alive connection that the peer closed
//   before any answer (a proxy that closes after every answer without saying
//   so) cannot be told from a server that took the GET and dropped it, and a
//   GET is sent once as well, so no connection is ever taken a second time.
// - A request that moves less than kLowSpeedBytes (either way) for
//   replyTimeout() fails as a dropped connection does, so a peer that sends a
//   byte now and then cannot hold it for ever; a reply above maxReplyBytes()
//   is refused, by its length or by the bytes as they arrive, before it is
//   held whole, and the network thread reads at most kReadBufferBytes ahead.

// Longer than any answer a working server takes.
inline constexpr std::chrono::milliseconds kReplyTimeout{std::chrono::seconds(60)};
// Generous: the largest replies are files (a scanned contract, a photo).
inline constexpr qint64 kMaxReplyBytes = qint64(256) * 1024 * 1024;
// Less than this in a whole time-out is silence (the low-speed rule).
inline constexpr qint64 kLowSpeedBytes = 1024;
// What the network thread reads ahead of the reader.
inline constexpr qint64 kReadBufferBytes = qint64(1) * 1024 * 1024;
// The limits in force; tests shorten them (a value <= 0 restores the constant).
std::chrono::milliseconds replyTimeout();
qint64 maxReplyBytes();
void setReplyTimeoutForTests(std::chrono::milliseconds timeout);
void setMaxReplyBytesForTests(qint64 bytes);

// Ends the requests that were given it: each fails at once, as cancelled.
class HttpCancel final : public QObject {
    Q_OBJECT
public:
    void cancel()
    {
        m_cancelled = true;
        emit cancelled();
    }
    bool isCancelled() const { return m_cancelled; }

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};
using HttpCancelPtr = std::shared_ptr<HttpCancel>;

// A request body produced in blocks (an upload), of a size known before it
// is sent. Read on the UI thread as the network takes it.
class HttpBodySource {
public:
    virtual ~HttpBodySource() = default;
    virtual qint64 size() const = 0;
    // Up to max bytes from the current position; -1 on a read error.
    virtual qint64 read(char *out, qint64 max) = 0;
    // Back to the first byte.
    virtual bool rewind() = 0;
};

// prefix + the file's bytes in Base64 + suffix, read and encoded a block at
// a time. Nothing when the file cannot be opened (error says why).
std::shared_ptr<HttpBodySource> base64FileBody(const QString &path, QByteArray prefix, QByteArray suffix,
                                               QString *error);

// httpSend whose request ends when cancel is cancelled.
QCoro::Task<HttpResult> httpSend(HttpClient client, QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                                 HttpCancelPtr cancel);
// The same with a body read in blocks.
QCoro::Task<HttpResult> httpSendStream(HttpClient client, QByteArray method, QUrl url, HttpHeaders headers,
                                       std::shared_ptr<HttpBodySource> body, HttpCancelPtr cancel = {});
