#include "models/http_factory/reply_reader.h"

#include <QMetaMethod>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>

#include <zlib.h>

#include "json_models/json_padding.h"

void readAheadNow(QNetworkReply *reply, qint64 bytes)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 wanted = length.isValid() && length.toLongLong() <= bytes ? 0 : bytes;
    if (reply->readBufferSize() != wanted)
        reply->setReadBufferSize(wanted);
}

void boundReadAhead(QNetworkReply *reply, qint64 bytes)
{
    QMetaObject::invokeMethod(
        reply, [reply, bytes] { readAheadNow(reply, bytes); }, Qt::QueuedConnection);
}

namespace {

// Sets the bound once, from the reply's own signal that hands a block of
// the body to the network thread. Connected after Qt's own handler of that
// signal, it runs once the block was queued there.
class BoundAsBodyGoes final : public QObject {
    Q_OBJECT
public:
    BoundAsBodyGoes(QNetworkReply *reply, qint64 bytes) : QObject(reply), m_reply(reply), m_bytes(bytes) {}

public slots:
    void blockHandedOver()
    {
        if (m_done)
            return;
        m_done = true;
        readAheadNow(m_reply, m_bytes);
    }

private:
    QNetworkReply *m_reply;
    qint64 m_bytes;
    bool m_done = false;
};

} // namespace

void boundReadAheadAsBodyGoes(QNetworkReply *reply, qint64 bytes)
{
    // Qt connects its handler as the request starts, from the event loop:
    // this runs right after, before the network thread can ask for a block.
    QMetaObject::invokeMethod(
        reply,
        [reply, bytes] {
            auto *bound = new BoundAsBodyGoes(reply, bytes);
            const QMetaObject *meta = reply->metaObject();
            const int handOver = meta->indexOfSignal("haveUploadData(qint64,QByteArray,bool,qint64)");
            const int slot = bound->metaObject()->indexOfSlot("blockHandedOver()");
            if (handOver >= 0 &&
                QObject::connect(reply, meta->method(handOver), bound, bound->metaObject()->method(slot)))
                return;
            // No such signal: once the request was written.
            QObject::connect(reply, &QNetworkReply::requestSent, bound, &BoundAsBodyGoes::blockHandedOver);
        },
        Qt::QueuedConnection);
}

namespace {

// Compressed bytes read from the reply at a time.
constexpr qint64 kInflateInput = 64 * 1024;
// Inflated bytes the body grows by at a time, at most.
constexpr qint64 kInflateOutput = 256 * 1024;
// Past this much inflated, a body that inflates over kBombRatio times its
// compressed size is refused.
constexpr qint64 kBombThreshold = qint64(10) << 20;
constexpr qint64 kBombRatio = 40;

} // namespace

struct ReplyBody::Inflate {
    z_stream stream{};
    bool rawTried = false;
    bool ended = false;
    qint64 in = 0;
    qint64 out = 0;
    QByteArray input = QByteArray(kInflateInput, Qt::Uninitialized);
    ~Inflate() { inflateEnd(&stream); }
};

ReplyBody::ReplyBody(qint64 limit) : m_limit(limit) {}

ReplyBody::~ReplyBody() = default;

bool ReplyBody::setEncoding(const QByteArray &contentEncoding)
{
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    if (encoding.isEmpty() || encoding == "identity")
        return true;
    if (encoding != "gzip" && encoding != "x-gzip" && encoding != "deflate")
        return false;
    m_inflate = std::make_unique<Inflate>();
    // zlib or gzip, told by their own header.
    if (inflateInit2(&m_inflate->stream, MAX_WBITS + 32) != Z_OK) {
        m_inflate.reset();
        return false;
    }
    return true;
}

void ReplyBody::expect(qint64 length)
{
    if (!m_inflate && length > m_body.size() && length <= m_limit)
        m_body.reserve(length + kJsonPadding);
}

QByteArray ReplyBody::release()
{
    reserveJsonPadding(m_body);
    return std::move(m_body);
}

void ReplyBody::refuse() { m_body = QByteArray(); }

bool ReplyBody::inflateBlock(const char *data, qint64 size)
{
    Inflate &z = *m_inflate;
    z.stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    z.stream.avail_in = uInt(size);
    z.in += size;
    while (z.stream.avail_in > 0) {
        if (z.ended) {
            // Another gzip member follows the first.
            inflateReset(&z.stream);
            z.ended = false;
        }
        const qint64 room = qMin(kInflateOutput, m_limit + 1 - m_body.size());
        const qsizetype at = m_body.size();
        m_body.resize(at + room);
        z.stream.next_out = reinterpret_cast<Bytef *>(m_body.data() + at);
        z.stream.avail_out = uInt(room);
        int ret = inflate(&z.stream, Z_NO_FLUSH);
        if (ret == Z_DATA_ERROR && !z.rawTried && z.out == 0 && z.in == size) {
            // "deflate" sent as a bare deflate stream, without its zlib header.
            z.rawTried = true;
            inflateEnd(&z.stream);
            z.stream = z_stream{};
            if (inflateInit2(&z.stream, -MAX_WBITS) != Z_OK) {
                m_body.resize(at);
                m_broken = QStringLiteral("Ответ сервера прерван: сжатые данные не распаковываются");
                refuse();
                return false;
            }
            z.stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
            z.stream.avail_in = uInt(size);
            z.stream.next_out = reinterpret_cast<Bytef *>(m_body.data() + at);
            z.stream.avail_out = uInt(room);
            ret = inflate(&z.stream, Z_NO_FLUSH);
        }
        const qint64 produced = room - qint64(z.stream.avail_out);
        m_body.resize(at + produced);
        z.out += produced;
        if (ret != Z_OK && ret != Z_STREAM_END && !(ret == Z_BUF_ERROR && produced > 0)) {
            m_broken = QStringLiteral("Ответ сервера прерван: сжатые данные не распаковываются");
            refuse();
            return false;
        }
        if (ret == Z_STREAM_END)
            z.ended = true;
        if (m_body.size() > m_limit) {
            m_tooLarge = true;
            refuse();
            return false;
        }
        if (z.out > kBombThreshold && z.out > kBombRatio * z.in) {
            m_broken = QStringLiteral("Ответ сервера прерван: сжатые данные разворачиваются больше допустимого");
            refuse();
            return false;
        }
    }
    return true;
}

bool ReplyBody::take(QNetworkReply *reply)
{
    if (m_tooLarge || !m_broken.isEmpty())
        return false;
    if (m_inflate) {
        for (;;) {
            const qint64 n = qMin(reply->bytesAvailable(), kInflateInput);
            if (n <= 0)
                break;
            const qint64 got = reply->read(m_inflate->input.data(), n);
            if (got <= 0)
                break;
            m_taken += got;
            if (!inflateBlock(m_inflate->input.constData(), got))
                return false;
        }
        return true;
    }
    // QIODevice::read(n) allocates n bytes before it reads, so n is never
    // more than is there.
    const qint64 n = qMin(reply->bytesAvailable(), m_limit + 1 - m_body.size());
    if (n > 0) {
        const qsizetype at = m_body.size();
        m_body.resize(at + n);
        const qint64 got = reply->read(m_body.data() + at, n);
        m_body.resize(at + qMax<qint64>(got, 0));
        m_taken += qMax<qint64>(got, 0);
    }
    if (m_body.size() > m_limit) {
        m_tooLarge = true;
        refuse();
        return false;
    }
    return true;
}

bool wholeAtClose(const QNetworkReply &reply, qint64 taken)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status >= 300 || reply.attribute(QNetworkRequest::Http2WasUsedAttribute).toBool() ||
        reply.hasRawHeader("Content-Length") || reply.rawHeader("Transfer-Encoding").toLower().contains("chunked"))
        return false;
    // Without a bound Qt holds nothing back. What it handed on is what was
    // taken and what waits in the reply.
    const qint64 bound = reply.readBufferSize();
    return bound == 0 || taken + reply.bytesAvailable() < bound / 2;
}

void endBrokenReplies(QNetworkReply *reply, std::function<qint64()> taken, std::function<void(const QString &)> broken)
{
    auto end = [reply, broken](const QString &why) {
        broken(why);
        // Not from inside Qt's own signal; a reply that finished by then stays as it is.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(reply, &QNetworkReply::errorOccurred, reply,
                     [reply, end, taken](QNetworkReply::NetworkError code) {
                         const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                         if (code == QNetworkReply::OperationCanceledError || !status.isValid())
                             return;
                         // Qt names a redirect it does not follow and a status from 400 up
                         // as errors of their own (of a proxy's too): that reply is the
                         // answer. A connection lost mid-body is not.
                         if (status.toInt() >= 300 && code >= QNetworkReply::ProxyConnectionRefusedError)
                             return;
                         if (code == QNetworkReply::ContentReSendError) {
                             // The close came after the status: the answer finishes as it
                             // stands when it is known whole.
                             if (wholeAtClose(*reply, taken()))
                                 return;
                             end(QStringLiteral("Ответ сервера прерван: соединение закрыто"));
                             return;
                         }
                         end(QStringLiteral("Ответ сервера прерван: ") + reply->errorString());
                     });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, end] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && reply->rawHeaderPairs().isEmpty())
            end(headersRefusedText());
    });
}

QString headersRefusedText()
{
    return QStringLiteral("Заголовки ответа сервера не приняты: их больше или они длиннее допустимого");
}

#include "reply_reader.moc"
