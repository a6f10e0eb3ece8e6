#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>

#include "data_parsers/result.h"
#include "models/http_factory/http_client_factory.h"

// The rules every request of the client follows (httpSend):
// - The session's client keeps its connections alive and speaks HTTP/2 where
//   the server offers it (ALPN). An HTTP/2 connection stays until the server
//   ends it (or http2IdleCap() idle). An HTTP/1.1 connection is kept idle
//   for 3/4 of the "Keep-Alive: timeout=" a server announced, else of the
//   idle time after which this peer closed one (seen as it closed an idle
//   one, found closed by the next request, or closed under it), else for
//   idleConnectionLimit(), as browsers keep theirs. A connection the server
//   closed is never written on: its close is read before a request goes.
// - A request that finds a connection kept and has not left the client
//   (nothing of it written) within unsentLimit() never reached the server:
//   it is ended and sent once more on a fresh client. A request of which a
//   byte left (Qt's requestSent or uploadProgress) is never sent again.
// - Nothing reaches the server twice, of any method. Qt sends a request again
//   by itself when a kept HTTP/1.1 connection closes before the answer; the
//   body (GET requests carry an empty one) never rewinds, so the request
//   fails instead. A road whose peer closes kept connections at once (a proxy
//   that closes after every answer without saying so) is learned, and its
//   requests then go on connections of their own, closed after them.
// - The client itself sends a request once more, on a connection of its
//   own, only when HTTP/2 said before any byte of an answer that the server
//   did not process it (a stream above GOAWAY's last stream id, one refused
//   with REFUSED_STREAM, one Qt never started as a GOAWAY had come). After a
//   GOAWAY the session's requests go on fresh connections at once until the
//   going one has carried its last answer. Qt 6.4 tells nothing of a GOAWAY
//   while the streams under it run, and drops the requests it starts after
//   it: the GOAWAY is seen from outside, as bytes on the connection that no
//   reply told of (ConnectionKeeper::readGoaway).
// - A request that moves less than kLowSpeedBytes (either way) for
//   replyTimeout() fails as a dropped connection does, so a peer that sends a
//   byte now and then cannot hold it for ever; a reply above maxReplyBytes()
//   is refused, by its length or by the bytes as they arrive, before it is
//   held whole, and the network thread reads at most kReadBufferBytes ahead.
// - A reply that Qt breaks off (a body that does not inflate, a header block
//   past Qt's limits, a body cut short) fails at once with its own error; a
//   header block that goes on past kMaxHeaderBytes is not read to its end
//   (header_watch.h).

// Longer than any answer a working server takes.
inline constexpr std::chrono::milliseconds kReplyTimeout{std::chrono::seconds(60)};
// Generous: the largest replies are files (a scanned contract, a photo).
inline constexpr qint64 kMaxReplyBytes = qint64(256) * 1024 * 1024;
// Less than this in a whole time-out is silence (the low-speed rule).
inline constexpr qint64 kLowSpeedBytes = 1024;
// What the network thread reads ahead of the reader.
inline constexpr qint64 kReadBufferBytes = qint64(1) * 1024 * 1024;
// How long an idle HTTP/1.1 connection is kept where the server says
// nothing: servers keep theirs from 5 s (Apache) to minutes (nginx 75 s); a
// shorter one is learned from its first close.
inline constexpr std::chrono::milliseconds kIdleConnectionLimit{std::chrono::minutes(2)};
// How long an idle HTTP/2 connection is kept at most (servers end theirs sooner).
inline constexpr std::chrono::milliseconds kHttp2IdleCap{std::chrono::minutes(5)};
// A request on a kept connection is written within milliseconds.
inline constexpr std::chrono::milliseconds kUnsentLimit{1500};
// At most one warm-up of a client started in this time.
inline constexpr std::chrono::milliseconds kWarmInterval{std::chrono::seconds(2)};
// The limits in force; tests shorten them (a value <= 0 restores the constant).
std::chrono::milliseconds idleConnectionLimit();
void setIdleConnectionLimitForTests(std::chrono::milliseconds limit);
std::chrono::milliseconds http2IdleCap();
void setHttp2IdleCapForTests(std::chrono::milliseconds cap);
std::chrono::milliseconds unsentLimit();
void setUnsentLimitForTests(std::chrono::milliseconds limit);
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

// What a request has moved so far, written from its reply's progress signals
// (which Qt sends at most every 100 ms) on the UI thread; a request sent once
// more starts again from nothing.
struct HttpProgress {
    qint64 sent = 0;
    qint64 sendTotal = 0; // the body's size
    qint64 received = 0;
    qint64 receiveTotal = -1; // -1 while the reply's length is not known
};
using HttpProgressPtr = std::shared_ptr<HttpProgress>;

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
// a time. A failure (why) when the file cannot be opened.
Result<std::shared_ptr<HttpBodySource>> base64FileBody(const QString &path, QByteArray prefix, QByteArray suffix);

// httpSend whose request ends when cancel is cancelled; progress, when
// given, follows what it moves.
QCoro::Task<HttpResult> httpSend(HttpClient client, QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                                 HttpCancelPtr cancel, HttpProgressPtr progress = {});
// The same with a body read in blocks.
QCoro::Task<HttpResult> httpSendStream(HttpClient client, QByteArray method, QUrl url, HttpHeaders headers,
                                       std::shared_ptr<HttpBodySource> body, HttpCancelPtr cancel = {},
                                       HttpProgressPtr progress = {});

// Opens the connection to url's server (and its TLS handshake, offering
// HTTP/2) on client when it keeps none, so that the request that follows
// finds it open; sends nothing else. Over HTTP/1.1, where a section open
// runs two requests side by side, it opens the second when one is kept and
// is all the road has. Does nothing else while a connection is kept, on a
// road whose peer closes its connections, or within kWarmInterval of the
// last warm-up.
void httpWarm(const HttpClient &client, const QUrl &url);
