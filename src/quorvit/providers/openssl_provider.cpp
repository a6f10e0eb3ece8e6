#include "quorvit/providers/openssl_provider.h"

#include "data_parsers/logger.h"
#include "json_models/json_writer.h"
#include "json_models/raw_json_text.h"
#include "quorvit/providers/openssl_errors.h"
#include "quorvit/providers/signer_process.h"

#include <QMutex>
#include <QStandardPaths>
#include <QUuid>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

using signer_frames::ProviderError;

const QString kNotStarted = u"Не удалось запустить программу подписи"_s;

QByteArray bytesOf(const std::string &bytes) { return QByteArray(bytes.data(), qsizetype(bytes.size())); }

// The password's UTF-8 bytes, no other copy left.
signer_frames::Secret secretOf(const QString &password)
{
    QByteArray b = password.toUtf8();
    signer_frames::Secret secret(std::string_view(b.constData(), size_t(b.size())));
    if (!b.isEmpty())
        OPENSSL_cleanse(b.data(), size_t(b.size()));
    return secret;
}

// The GOST digests, from the provider Debian's GOST package ships, in a
// library context of their own: nothing GOST enters OpenSSL's default
// context (nor, through it, the network's TLS). Null when it cannot load.
OSSL_LIB_CTX *digestContext()
{
    static QMutex mutex;
    static OSSL_LIB_CTX *ctx = nullptr;
    static bool tried = false;
    QMutexLocker lock(&mutex);
    if (!tried) {
        tried = true;
        OSSL_LIB_CTX *c = OSSL_LIB_CTX_new();
        if (c && OSSL_PROVIDER_set_default_search_path(c, OPENSSL_info(OPENSSL_INFO_MODULES_DIR)) &&
            OSSL_PROVIDER_load(c, "gostprov")) {
            ctx = c;
        } else {
            logger().e(u"GOST digest provider not loaded: "_s + opensslErrors());
            OSSL_LIB_CTX_free(c);
        }
    }
    return ctx;
}

// The reply to a request to the signer program; a refusal is thrown as the
// program worded it, its loss as the cause the user reads first.
template <class Reply, class Request>
Reply signerCall(Request request, const QString &failureMessage)
{
    signer_frames::Fields reply;
    try {
        reply = SignerProcess::instance().call(std::move(request));
    } catch (const SignerProcess::Gone &gone) {
        logger().e(u"GOST signer lost: "_s + gone.cause);
        switch (gone.why) {
        case SignerProcess::Lost::NotStarted:
            throw ProviderError{kNotStarted, gone.cause};
        case SignerProcess::Lost::NoAnswer:
            throw ProviderError{u"Программа подписи не отвечает"_s, failureMessage};
        case SignerProcess::Lost::Exited:
            break;
        }
        throw ProviderError{u"Программа подписи неожиданно завершилась"_s, failureMessage};
    }
    signer_frames::Answer<Reply> answer = signer_frames::decodeReply<Reply>(reply);
    if (answer.reply)
        return std::move(*answer.reply);
    if (answer.refusal)
        throw *answer.refusal;
    throw ProviderError{failureMessage, u"Программа подписи ответила неверно"_s};
}

// The container file of an identifier, the provider ready to open it.
QString containerFile(const QString &uuid, const QString &failureMessage)
{
    const QString path = OpenSslProvider::containerPath(uuid);
    if (path.isEmpty())
        throw ProviderError{failureMessage, u"Неверный идентификатор сертификата"_s};
    if (const std::optional<OpenSslProvider::InitFailure> failure = OpenSslProvider::init())
        throw ProviderError{failure->message, failure->details};
    return path;
}

struct KeyKind {
    QByteArray digestName;
    QString signatureAlgorithm;
};

// The container's key kind, its password checked by the signer program.
KeyKind checkedKind(const QString &uuid, const QString &password, const QString &failureMessage)
{
    const QString path = containerFile(uuid, failureMessage);
    signer_frames::KindRequest request{.path = path, .password = secretOf(password), .failure = failureMessage};
    const auto reply = signerCall<signer_frames::KindReply>(std::move(request), failureMessage);
    return KeyKind{bytesOf(reply.digestName), reply.signatureAlgorithm};
}

// A character of any width as a code unit (a char above 127 stays above 127).
template <class Char>
char16_t unit(Char c)
{
    return char16_t(static_cast<std::make_unsigned_t<Char>>(c));
}

// Decodes whole groups of four alphabet characters from p on into `block`
// (handed to `sink` whenever it holds blockSize bytes or more); returns where
// the first group that is not four alphabet characters begins.
template <class Char, class Sink>
const Char *decodeWholeGroups(const Char *p, const Char *end, unsigned char *block, size_t &filled, size_t blockSize,
                              Sink &sink)
{
    // A character's six bits at their place for each position in the group;
    // bit 24 marks a character outside the alphabet.
    static constexpr auto placed = [] {
        std::array<std::array<quint32, 128>, 4> t{};
        for (auto &position : t)
            position.fill(quint32(1) << 24);
        const auto set = [&t](char16_t c, quint32 v) {
            for (size_t k = 0; k < 4; ++k)
                t[k][c] = v << (18 - 6 * k);
        };
        for (quint32 i = 0; i < 26; ++i) {
            set(char16_t(u'A' + i), i);
            set(char16_t(u'a' + i), 26 + i);
        }
        for (quint32 i = 0; i < 10; ++i)
            set(char16_t(u'0' + i), 52 + i);
        set(u'+', 62);
        set(u'/', 63);
        return t;
    }();
    for (; end - p >= 4; p += 4) {
        const char16_t c0 = unit(p[0]), c1 = unit(p[1]), c2 = unit(p[2]), c3 = unit(p[3]);
        if ((c0 | c1 | c2 | c3) >= 128)
            break;
        const quint32 group = placed[0][c0] | placed[1][c1] | placed[2][c2] | placed[3][c3];
        if (group >> 24)
            break;
        block[filled] = static_cast<unsigned char>(group >> 16);
        block[filled + 1] = static_cast<unsigned char>(group >> 8);
        block[filled + 2] = static_cast<unsigned char>(group);
        filled += 3;
        if (filled >= blockSize) {
            sink(block, filled);
            filled = 0;
        }
    }
    return p;
}

// Strict Base64 of the standard alphabet with line breaks skipped, read in
// one pass from pieces of text in order: the decoded bytes go to `sink` in
// blocks, so a large document is never copied whole. "=" may only pad the
// end to a multiple of four characters. feed() and finish() are false on
// anything else.
template <class Sink>
class Base64Reader final {
public:
    explicit Base64Reader(Sink &sink) : m_sink(sink) {}

    template <class Char>
    bool feed(const Char *p, const Char *const end)
    {
        static constexpr auto table = [] {
            std::array<signed char, 128> t{};
            t.fill(-1);
            for (int i = 0; i < 26; ++i) {
                t[size_t('A' + i)] = char(i);
                t[size_t('a' + i)] = char(26 + i);
            }
            for (int i = 0; i < 10; ++i)
                t[size_t('0' + i)] = char(52 + i);
            t[size_t('+')] = 62;
            t[size_t('/')] = 63;
            t[size_t('\n')] = -2;
            t[size_t('\r')] = -2;
            t[size_t('=')] = -3;
            return t;
        }();
        for (; p != end; ++p) {
            if (m_pads > 0) {
                // Padding: one or two "=" and then only line breaks.
                const char16_t ch = unit(*p);
                if (ch == u'=')
                    ++m_pads;
                else if (ch != u'\n' && ch != u'\r')
                    return false;
                continue;
            }
            if (m_quad == 0) {
                const Char *const from = p;
                p = decodeWholeGroups(p, end, m_block, m_filled, kBlock, m_sink);
                m_count += p - from;
                if (p == end)
                    break;
            }
            const char16_t ch = unit(*p);
            const int v = ch < 128 ? table[ch] : -1;
            if (v >= 0) {
                m_bits = (m_bits << 6) | quint32(v);
                ++m_count;
                if (++m_quad == 4) {
                    m_block[m_filled++] = static_cast<unsigned char>(m_bits >> 16);
                    m_block[m_filled++] = static_cast<unsigned char>(m_bits >> 8);
                    m_block[m_filled++] = static_cast<unsigned char>(m_bits);
                    m_bits = 0;
                    m_quad = 0;
                    if (m_filled >= kBlock) {
                        m_sink(m_block, m_filled);
                        m_filled = 0;
                    }
                }
                continue;
            }
            if (v == -2)
                continue;
            if (v != -3)
                return false;
            m_pads = 1;
        }
        return true;
    }

    bool finish()
    {
        if (m_pads > 0 && (m_pads > 2 || (m_count + m_pads) % 4 != 0 || m_quad + m_pads != 4))
            return false;
        // What a short last group holds (the padded or unpadded end); one
        // lone character is no Base64 at all.
        if (m_quad == 1)
            return false;
        if (m_quad == 3) {
            m_bits <<= 6;
            m_block[m_filled++] = static_cast<unsigned char>(m_bits >> 16);
            m_block[m_filled++] = static_cast<unsigned char>(m_bits >> 8);
        } else if (m_quad == 2) {
            m_bits <<= 12;
            m_block[m_filled++] = static_cast<unsigned char>(m_bits >> 16);
        }
        if (m_filled)
            m_sink(m_block, m_filled);
        m_filled = 0;
        return true;
    }

private:
    static constexpr size_t kBlock = 48 * 1024;
    Sink &m_sink;
    unsigned char m_block[kBlock + 3];
    size_t m_filled = 0;
    quint32 m_bits = 0;
    int m_quad = 0;        // characters of the current group of four
    qsizetype m_count = 0; // Base64 characters seen
    int m_pads = 0;        // "=" seen
};

// The whole text through a reader.
template <class Sink>
bool decodeBase64Blocks(const QString &text, Sink &&sink)
{
    Base64Reader<std::remove_reference_t<Sink>> reader(sink);
    const char16_t *p = QStringView(text).utf16();
    return reader.feed(p, p + text.size()) && reader.finish();
}

// A reply's text, piece by piece, through a reader.
template <class Sink>
bool decodeBase64Blocks(const RawJsonText &text, Sink &&sink)
{
    Base64Reader<std::remove_reference_t<Sink>> reader(sink);
    bool ok = true;
    text.forEachPiece([&](QByteArrayView piece) { ok = ok && reader.feed(piece.data(), piece.data() + piece.size()); });
    return ok && reader.finish();
}

QByteArray decodeBase64(const QString &text, const QString &failureMessage, const QString &what)
{
    QByteArray out;
    out.reserve(text.size() / 4 * 3 + 3);
    const bool ok = decodeBase64Blocks(text, [&out](const unsigned char *data, size_t size) {
        out.append(reinterpret_cast<const char *>(data), qsizetype(size));
    });
    if (!ok)
        throw ProviderError{failureMessage, what + u" не в кодировке Base64"_s};
    return out;
}

QString failureReply(const ProviderError &e, bool withSignature = false)
{
    OrderedJsonObject o;
    if (withSignature)
        o.add(u"signature"_s, QString());
    o.add(u"success"_s, false);
    o.add(u"message"_s, e.message);
    o.add(u"exception"_s, e.exception);
    return QString::fromUtf8(o.bytes());
}

// The hash of the bytes that Base64 text stands for, decoded block by block.
template <class Text>
QByteArray hashOfBase64(const char *digestName, const Text &text, const QString &failureMessage, const QString &what)
{
    OSSL_LIB_CTX *libctx = digestContext();
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(libctx ? EVP_MD_fetch(libctx, digestName, nullptr) : nullptr,
                                                       EVP_MD_free);
    if (!md)
        throw ProviderError{failureMessage, u"Алгоритм хэширования недоступен: "_s + QString::fromLatin1(digestName)};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || !EVP_DigestInit_ex2(ctx.get(), md.get(), nullptr))
        throw ProviderError{failureMessage, u"Ошибка хэширования. "_s + opensslErrors()};
    bool updated = true;
    const bool ok = decodeBase64Blocks(text, [&](const unsigned char *data, size_t size) {
        updated = updated && EVP_DigestUpdate(ctx.get(), data, size);
    });
    if (!ok)
        throw ProviderError{failureMessage, what + u" не в кодировке Base64"_s};
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!updated || !EVP_DigestFinal_ex(ctx.get(), out, &len))
        throw ProviderError{failureMessage, u"Ошибка хэширования. "_s + opensslErrors()};
    return QByteArray(reinterpret_cast<const char *>(out), int(len));
}

} // namespace

QString OpenSslProvider::certificatesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u"/certificates"_s;
}

QString OpenSslProvider::containerPath(const QString &certificateUUID)
{
    const QUuid id = QUuid::fromString(certificateUUID);
    if (id.isNull() || id.toString(QUuid::WithoutBraces) != certificateUUID.toLower())
        return {};
    return certificatesFolder() + QLatin1Char('/') + certificateUUID + u".pfx"_s;
}

OpenSslProvider::SignatureScope::SignatureScope() { SignerProcess::instance().openScope(); }

OpenSslProvider::SignatureScope::~SignatureScope()
{
    // The signer program drops the kept containers when the last one ends.
    SignerProcess::instance().closeScope();
}

int OpenSslProvider::keptContainerCount()
{
    try {
        return SignerProcess::instance().keptCount();
    } catch (const SignerProcess::Gone &) {
        return 0;
    }
}

qint64 OpenSslProvider::signerProcessId() { return SignerProcess::instance().processId(); }

void OpenSslProvider::setSignerTimeout(std::chrono::milliseconds timeout) { SignerProcess::setTimeout(timeout); }

std::optional<OpenSslProvider::InitFailure> OpenSslProvider::init()
{
    if (!digestContext())
        return InitFailure{u"Не удалось инициализировать провайдер"_s, u"Не загружен провайдер хэширования ГОСТ"_s};
    QString why;
    if (!SignerProcess::instance().ready(&why)) {
        logger().e(u"GOST signer not ready: "_s + why);
        return InitFailure{kNotStarted, why};
    }
    return std::nullopt;
}

QString OpenSslProvider::addCertificate(const QString &path, const QString &password)
{
    const QString failure = u"Не удалось добавить сертификат в хранилище"_s;
    try {
        if (const std::optional<InitFailure> notReady = init())
            throw ProviderError{notReady->message, notReady->details};
        signer_frames::AddRequest request{.path = path, .password = secretOf(password), .failure = failure};
        const auto reply = signerCall<signer_frames::AddReply>(std::move(request), failure);
        OrderedJsonObject o;
        o.add(u"success"_s, true);
        o.add(u"certificate"_s, QString::fromLatin1(bytesOf(reply.certificate).toBase64()));
        o.add(u"alias"_s, reply.alias);
        return QString::fromUtf8(o.bytes());
    } catch (const ProviderError &e) {
        return failureReply(e);
    }
}

namespace {

template <class Text>
QString digestReply(const QString &certificateUUID, const QString &password, const Text &message)
{
    const QString failure = u"Не удалось получить Digest"_s;
    try {
        const KeyKind kind = checkedKind(certificateUUID, password, failure);
        const QByteArray hash = hashOfBase64(kind.digestName.constData(), message, failure, u"Сообщение"_s);
        OrderedJsonObject o;
        o.add(u"success"_s, true);
        o.add(u"message"_s, u"OK"_s);
        o.add(u"digestAlgorithm"_s, QString::fromLatin1(kind.digestName));
        o.add(u"digest"_s, QString::fromLatin1(hash.toBase64()));
        return QString::fromUtf8(o.bytes());
    } catch (const ProviderError &e) {
        return failureReply(e);
    }
}

} // namespace

QString OpenSslProvider::digest(const QString &certificateUUID, const QString &password, const QString &message)
{
    return digestReply(certificateUUID, password, message);
}

QString OpenSslProvider::digest(const QString &certificateUUID, const QString &password, const RawJsonText &message)
{
    return digestReply(certificateUUID, password, message);
}

QString OpenSslProvider::sign(const QString &certificateUUID, const QString &password, const QString &digest)
{
    const QString failure = u"Не удалось выполнить подпись"_s;
    try {
        const QString path = containerFile(certificateUUID, failure);
        // A text that is no Base64 is refused after the password is checked.
        QByteArray hash;
        bool hashValid = true;
        try {
            hash = decodeBase64(digest, failure, u"Хэш"_s);
        } catch (const ProviderError &) {
            hashValid = false;
        }
        signer_frames::SignRequest request{.path = path,
                                           .password = secretOf(password),
                                           .failure = failure,
                                           .hashValid = hashValid,
                                           .hash = std::string(hash.constData(), size_t(hash.size()))};
        const auto reply = signerCall<signer_frames::SignReply>(std::move(request), failure);
        OrderedJsonObject o;
        o.add(u"signature"_s, QString::fromLatin1(bytesOf(reply.signature).toBase64()));
        o.add(u"success"_s, true);
        o.add(u"digest"_s, QString::fromLatin1(hash.toBase64()));
        o.add(u"signatureAlgorithm"_s, reply.signatureAlgorithm);
        return QString::fromUtf8(o.bytes());
    } catch (const ProviderError &e) {
        return failureReply(e, true);
    }
}
