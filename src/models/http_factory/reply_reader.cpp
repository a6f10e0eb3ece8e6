#include "models/http_factory/reply_reader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

void boundReadAhead(QNetworkReply *reply, qint64 bytes)
{
    QMetaObject::invokeMethod(
        reply,
        [reply, bytes] {
            if (!reply->header(QNetworkRequest::ContentLengthHeader).isValid())
                reply->setReadBufferSize(bytes);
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
