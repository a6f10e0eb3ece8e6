// libFuzzer target: any bytes as the body of a reply of "Content-Encoding:
// gzip", "x-gzip" or "deflate" (the first byte picks which and the limit,
// the second how the body comes in blocks), through the client's own
// inflater. The body never grows past the limit, and a refusal says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QNetworkReply>

#include "models/http_factory/reply_reader.h"

namespace {

// A reply that hands out what was put into it, as the network thread would.
class FedReply final : public QNetworkReply {
public:
    FedReply() { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    void feed(const char *data, qsizetype size) { m_bytes.append(data, size); }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_at + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }
    void abort() override {}

protected:
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 n = qMin<qint64>(max, m_bytes.size() - m_at);
        std::memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    static const char *const encodings[] = {"gzip", "x-gzip", "deflate"};
    static const qint64 limits[] = {4096, 65536, qint64(16) << 20};
    const qint64 limit = limits[(data[0] >> 2) % 3];
    const qsizetype block = qsizetype(data[1]) * 16 + 1;
    ReplyBody body(limit);
    if (!body.setEncoding(QByteArray(encodings[data[0] % 3])))
        std::abort();
    FedReply reply;
    const char *at = reinterpret_cast<const char *>(data + 2);
    const char *end = reinterpret_cast<const char *>(data + size);
    while (at < end) {
        const qsizetype n = qMin<qsizetype>(block, end - at);
        reply.feed(at, n);
        at += n;
        const bool taken = body.take(&reply);
        if (body.size() > limit)
            std::abort();
        if (!taken) {
            if (!body.tooLarge() && body.broken().isEmpty())
                std::abort();
            break;
        }
    }
    if (body.taken() > qint64(size - 2))
        std::abort();
    return 0;
}
