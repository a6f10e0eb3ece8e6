#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QNetworkReply;

// Holds back the network thread for a reply not known to be small: Qt reads
// at most bytes ahead of what was taken here, so a big reply costs no more
// than the bytes held of it. A reply of a length up to bytes is read
// unbounded. readAheadNow applies it at once; boundReadAhead from the next
// event (a size set before the request started is lost), for a request
// without a body to send.
void readAheadNow(QNetworkReply *reply, qint64 bytes);
void boundReadAhead(QNetworkReply *reply, qint64 bytes);
// The same for a request with a body (of at least one byte), as the reply
// hands the body's first block to the network thread. Qt 6.4 asks this
// thread for the body once the request started; a size that reaches the
// network thread before that block makes it queue a read of the socket that
// may take the answer ahead of the read it queued itself as the body went
// (when the answer was there by then), and that later read, finding no
// reply, closes the kept connection. Right behind the block the size is
// there before any answer, and any read it queues comes after Qt's own.
void boundReadAheadAsBodyGoes(QNetworkReply *reply, qint64 bytes);

// The body of one reply, taken as it arrives and refused past the limit
// before it is held whole. A body of "Content-Encoding: gzip" or "deflate"
// is inflated here as it comes (the client asks for those two itself:
// Qt 6.4's own inflating holds every compressed block it was given until the
// reply ends, as much again as the limit's worth of a big reply).
class ReplyBody final {
public:
    explicit ReplyBody(qint64 limit);
    ~ReplyBody();
    ReplyBody(const ReplyBody &) = delete;
    ReplyBody &operator=(const ReplyBody &) = delete;
    // The reply's Content-Encoding, before any byte of the body is taken:
    // none, "identity", "gzip", "x-gzip" or "deflate"; false for another.
    bool setEncoding(const QByteArray &contentEncoding);
    bool encoded() const { return bool(m_inflate); }
    // Room for an announced length within the limit, taken at once: the body
    // then never grows by reallocation (not for an encoded body). The room
    // includes the JSON reader's padding, so the body is parsed in place.
    void expect(qint64 length);
    // What has arrived, up to one byte past the limit; false once past it
    // (what was held is dropped), or once an encoded body is found broken.
    bool take(QNetworkReply *reply);
    bool tooLarge() const { return m_tooLarge; }
    // Why an encoded body was refused: it does not inflate, or inflates far
    // past its size (as Qt refuses it: over 40 times, past 10 MB).
    QString broken() const { return m_broken; }
    qint64 size() const { return m_body.size(); }
    // The bytes read from the reply, as they came (before inflating).
    qint64 taken() const { return m_taken; }
    // The body, with the JSON reader's padding as spare capacity.
    QByteArray release();

private:
    struct Inflate;
    bool inflateBlock(const char *data, qint64 size);
    void refuse();

    qint64 m_limit;
    QByteArray m_body;
    qint64 m_taken = 0;
    bool m_tooLarge = false;
    QString m_broken;
    std::unique_ptr<Inflate> m_inflate;
};

// Replies that Qt 6.4 breaks off without ever finishing them end at once:
// broken(why) is called and the reply is aborted. Such are a compressed body
// that inflates past Qt's bounds while the read-ahead is bounded (the error
// is told, the reply never finishes) and a header block past Qt's limits of
// fields (99 and more) or of a field's size (the status comes with no header
// field, then nothing). Any other error once the status came (a body cut
// short, one that does not inflate) fails the reply with the reply's own
// error, where a redirect or a status from 400 up is the server's answer as
// it stands, and so is an answer that the close ended whole (wholeAtClose).
// taken tells how many bytes of the body were read from the reply so far.
void endBrokenReplies(QNetworkReply *reply, std::function<qint64()> taken, std::function<void(const QString &)> broken);
// Qt 6.4 may read an answer that was there before it looked for one (its
// request just written) while the connection still counts as waiting. The
// close that ends a body of no stated length then reads to it as a
// connection lost before the answer: it asks to send the request again,
// which the body refuses (ContentReSendError), after it read the answer and
// handed it on. Whole, so long as its read-ahead held nothing back: Qt hands
// a body on in blocks of at most 128 KiB and holds bytes back only once
// those not yet taken near the bound. True for such an answer (HTTP/1.x, a
// status from 200 to 299, no length, not chunked) with less than half the
// bound handed on.
bool wholeAtClose(const QNetworkReply &reply, qint64 taken);
// Why a reply whose header block is past the bounds was refused.
QString headersRefusedText();
