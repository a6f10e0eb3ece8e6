#include "models/http_factory/reply_reader.h"

#include <QMetaMethod>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>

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
            if (handOver >= 0 && QObject::connect(reply, meta->method(handOver), bound, bound->metaObject()->method(slot)))
                return;
            // No such signal: once the request was written.
            QObject::connect(reply, &QNetworkReply::requestSent, bound, &BoundAsBodyGoes::blockHandedOver);
        },
        Qt::QueuedConnection);
}

void ReplyBody::expect(qint64 length)
{
    if (length > m_body.size() && length <= m_limit)
        m_body.reserve(length);
}

bool ReplyBody::take(QNetworkReply *reply)
{
    if (m_tooLarge)
        return false;
    // QIODevice::read(n) allocates n bytes before it reads, so n is never
    // more than is there.
    const qint64 n = qMin(reply->bytesAvailable(), m_limit + 1 - m_body.size());
    if (n > 0) {
        const qsizetype at = m_body.size();
        m_body.resize(at + n);
        const qint64 got = reply->read(m_body.data() + at, n);
        m_body.resize(at + qMax<qint64>(got, 0));
    }
    if (m_body.size() > m_limit) {
        m_tooLarge = true;
        m_body = QByteArray();
        return false;
    }
    return true;
}

void endBrokenReplies(QNetworkReply *reply, std::function<void(const QString &)> broken)
{
    auto end = [reply, broken](const QString &why) {
        broken(why);
        // Not from inside Qt's own signal; a reply that finished by then stays as it is.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(reply, &QNetworkReply::errorOccurred, reply, [reply, end](QNetworkReply::NetworkError code) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (code == QNetworkReply::OperationCanceledError || !status.isValid())
            return;
        // Qt names a redirect it does not follow and a status from 400 up
        // as errors of their own (of a proxy's too): that reply is the
        // answer. A connection lost mid-body is not.
        if (status.toInt() >= 300 && code >= QNetworkReply::ProxyConnectionRefusedError)
            return;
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
