#include "quorvit/providers/openssl_provider.h"

#include "data_parsers/logger.h"
#include "json_models/json_writer.h"
#include "json_models/raw_json_text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QUuid>

#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kMaxPfxSize = 16 * 1024 * 1024;

QMutex g_engineMutex;
ENGINE *g_engine = nullptr;

// A refusal of the provider: the user's message and its details.
struct ProviderError {
    QString message;
    QString exception;
};

// A wrong password is the cause the user reads first; the failed step is its detail.
const QString kWrongPassword = QStringLiteral("Неверный пароль контейнера");

QString opensslErrors()
{
    QStringList out;
    while (const unsigned long code = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        out << QString::fromLatin1(buf);
    }
    return out.join(u"; "_s);
}

// UTF-8 copy of a password, wiped when it goes out of scope.
class SecretBytes final {
public:
    explicit SecretBytes(const QString &text) : m_bytes(text.toUtf8()) {}
    ~SecretBytes()
    {
        if (!m_bytes.isEmpty())
            OPENSSL_cleanse(m_bytes.data(), size_t(m_bytes.size()));
    }
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;
    const char *data() const { return m_bytes.constData(); }
    int size() const { return int(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

struct Container {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, X509_free};
};

struct KeyKind {
    const char *digestName;
    const char *signatureAlgorithm;
};

std::optional<KeyKind> keyKind(EVP_PKEY *key)
{
    switch (EVP_PKEY_base_id(key)) {
    case NID_id_GostR3410_2012_256:
        return KeyKind{"md_gost12_256", "1.2.643.7.1.1.3.2"};
    case NID_id_GostR3410_2012_512:
        return KeyKind{"md_gost12_512", "1.2.643.7.1.1.3.3"};
    case NID_id_GostR3410_2001:
        return KeyKind{"md_gost94", "1.2.643.2.2.3"};
    default:
        return std::nullopt;
    }
}

// Opens a PFX with its password; throws ProviderError with failureMessage.
Container openPfx(const QByteArray &bytes, const QString &password, const QString &failureMessage)
{
    ERR_clear_error();
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12(nullptr, &p, long(bytes.size())), PKCS12_free);
    if (!p12)
        throw ProviderError{failureMessage, u"Файл повреждён или не является контейнером PFX. "_s + opensslErrors()};
    const SecretBytes pw(password);
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    STACK_OF(X509) *ca = nullptr;
    // The parse checks the MAC with the password itself (each check costs a
    // key derivation); a refusal is then told apart by its reason.
    const int ok = PKCS12_parse(p12.get(), pw.data(), &key, &cert, &ca);
    sk_X509_pop_free(ca, X509_free);
    Container c;
    c.key.reset(key);
    c.cert.reset(cert);
    if (!ok) {
        const unsigned long code = ERR_peek_last_error();
        if (ERR_GET_LIB(code) == ERR_LIB_PKCS12 && ERR_GET_REASON(code) == PKCS12_R_MAC_VERIFY_FAILURE) {
            ERR_clear_error();
            throw ProviderError{kWrongPassword, failureMessage};
        }
        throw ProviderError{failureMessage, u"Не удалось распаковать контейнер PFX. "_s + opensslErrors()};
    }
    if (!c.key || !c.cert)
        throw ProviderError{failureMessage, u"В контейнере нет закрытого ключа или сертификата"_s};
    if (!keyKind(c.key.get())) {
        const char *name = OBJ_nid2ln(EVP_PKEY_base_id(c.key.get()));
        throw ProviderError{failureMessage,
                            u"Алгоритм ключа не поддерживается: "_s + QString::fromLatin1(name ? name : "unknown")};
    }
    if (!X509_check_private_key(c.cert.get(), c.key.get())) {
        ERR_clear_error();
        throw ProviderError{failureMessage, u"Закрытый ключ не соответствует сертификату"_s};
    }
    return c;
}

QByteArray readFile(const QString &path, const QString &failureMessage)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ProviderError{failureMessage, u"Не удалось открыть файл: "_s + f.errorString()};
    if (f.size() > kMaxPfxSize)
        throw ProviderError{failureMessage, u"Файл слишком большой для контейнера PFX"_s};
    return f.readAll();
}

// The container file of an identifier, the provider ready to open it.
QString containerFile(const QString &uuid, const QString &failureMessage)
{
    const QString path = OpenSslProvider::containerPath(uuid);
    if (path.isEmpty())
        throw ProviderError{failureMessage, u"Неверный идентификатор сертификата"_s};
    if (!OpenSslProvider::initCSP())
        throw ProviderError{failureMessage, u"Провайдер не инициализирован"_s};
    return path;
}

// The key kind of each container last opened whole, by path, with a hash of
// the file's bytes. Nothing secret: it lets a digest, which needs only the
// kind, check the password by the container's MAC alone instead of unpacking
// the key each time (every unpacking step costs a key derivation).
struct KnownKind {
    QByteArray fileHash;
    KeyKind kind;
};
QMutex g_kindsMutex;
QHash<QString, KnownKind> g_kinds;

void rememberKind(const QString &path, const QByteArray &fileHash, const KeyKind &kind)
{
    QMutexLocker lock(&g_kindsMutex);
    g_kinds.insert(path, KnownKind{fileHash, kind});
}

std::optional<KeyKind> knownKind(const QString &path, const QByteArray &fileHash)
{
    QMutexLocker lock(&g_kindsMutex);
    const auto it = g_kinds.constFind(path);
    if (it == g_kinds.cend() || it->fileHash != fileHash)
        return std::nullopt;
    return it->kind;
}

// A container unlocked by a call of an open signature scope, with the file
// hash and the password that unlocked it. The key is freed (OpenSSL clears
// it) and the password wiped with the last reference.
struct Unlocked {
    Unlocked(QByteArray fileHash, const QString &password, Container container)
        : fileHash(std::move(fileHash)), password(password), container(std::move(container))
    {}
    bool opens(const QByteArray &hash, const SecretBytes &pw) const
    {
        return hash == fileHash && pw.size() == password.size() &&
               CRYPTO_memcmp(pw.data(), password.data(), size_t(pw.size())) == 0;
    }
    const QByteArray fileHash;
    const SecretBytes password;
    const Container container;
};
using UnlockedPtr = std::shared_ptr<const Unlocked>;

QMutex g_scopesMutex;
int g_openScopes = 0;
QHash<QString, UnlockedPtr> g_unlocked;

bool signatureScopeOpen()
{
    QMutexLocker lock(&g_scopesMutex);
    return g_openScopes > 0;
}

// The container at path unlocked with the password: the one an open scope
// kept when the bytes and the password are the same, else opened whole (and
// kept while a scope is open).
UnlockedPtr unlockedContainer(const QString &path, const QByteArray &bytes, const QByteArray &fileHash,
                              const QString &password, const QString &failureMessage)
{
    {
        const SecretBytes pw(password);
        QMutexLocker lock(&g_scopesMutex);
        const auto it = g_unlocked.constFind(path);
        if (it != g_unlocked.cend() && (*it)->opens(fileHash, pw))
            return *it;
    }
    auto opened = std::make_shared<const Unlocked>(fileHash, password, openPfx(bytes, password, failureMessage));
    rememberKind(path, fileHash, *keyKind(opened->container.key.get()));
    QMutexLocker lock(&g_scopesMutex);
    if (g_openScopes > 0)
        g_unlocked.insert(path, opened);
    return opened;
}

// The container's key kind, its password checked: inside a signature scope
// by the container that scope unlocked, else by the MAC alone when the same
// bytes were opened whole before, else by opening them whole.
KeyKind checkedKind(const QString &uuid, const QString &password, const QString &failureMessage)
{
    const QString path = containerFile(uuid, failureMessage);
    const QByteArray bytes = readFile(path, failureMessage);
    const QByteArray fileHash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    if (signatureScopeOpen()) {
        const UnlockedPtr u = unlockedContainer(path, bytes, fileHash, password, failureMessage);
        return *keyKind(u->container.key.get());
    }
    if (const std::optional<KeyKind> known = knownKind(path, fileHash)) {
        ERR_clear_error();
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12(nullptr, &p, long(bytes.size())), PKCS12_free);
        if (p12 && PKCS12_mac_present(p12.get())) {
            const SecretBytes pw(password);
            if (!PKCS12_verify_mac(p12.get(), pw.data(), pw.size())) {
                ERR_clear_error();
                throw ProviderError{kWrongPassword, failureMessage};
            }
            return *known;
        }
    }
    Container c = openPfx(bytes, password, failureMessage);
    const KeyKind kind = *keyKind(c.key.get());
    rememberKind(path, fileHash, kind);
    return kind;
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
    const EVP_MD *md = EVP_get_digestbyname(digestName);
    if (!md)
        throw ProviderError{failureMessage, u"Алгоритм хэширования недоступен: "_s + QString::fromLatin1(digestName)};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || !EVP_DigestInit_ex(ctx.get(), md, nullptr))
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

QString aliasOf(X509 *cert)
{
    int len = 0;
    if (const unsigned char *name = X509_alias_get0(cert, &len); name && len > 0)
        return QString::fromUtf8(reinterpret_cast<const char *>(name), len);
    X509_NAME *subject = X509_get_subject_name(cert);
    const int i = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (i >= 0) {
        unsigned char *utf8 = nullptr;
        const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i)));
        if (n >= 0) {
            const QString cn = QString::fromUtf8(reinterpret_cast<const char *>(utf8), n);
            OPENSSL_free(utf8);
            return cn;
        }
    }
    return u"Сертификат"_s;
}

ENGINE *loadEngine()
{
    if (ENGINE *e = ENGINE_by_id("gost"))
        return e;
    ERR_clear_error();
    const QDir dir(u"/usr/lib/x86_64-linux-gnu/engines-3"_s);
    const QStringList candidates = dir.entryList({u"gost*.so"_s}, QDir::Files);
    for (const QString &name : candidates) {
        ENGINE *e = ENGINE_by_id("dynamic");
        if (!e)
            return nullptr;
        const QByteArray path = dir.filePath(name).toLocal8Bit();
        if (ENGINE_ctrl_cmd_string(e, "SO_PATH", path.constData(), 0) && ENGINE_ctrl_cmd_string(e, "ID", "gost", 0) &&
            ENGINE_ctrl_cmd_string(e, "LOAD", nullptr, 0))
            return e;
        ENGINE_free(e);
        ERR_clear_error();
    }
    return nullptr;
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

OpenSslProvider::SignatureScope::SignatureScope()
{
    QMutexLocker lock(&g_scopesMutex);
    ++g_openScopes;
}

OpenSslProvider::SignatureScope::~SignatureScope()
{
    QHash<QString, UnlockedPtr> kept;
    {
        QMutexLocker lock(&g_scopesMutex);
        if (--g_openScopes == 0)
            kept.swap(g_unlocked);
    }
    // Freed here unless a call still running holds one.
}

int OpenSslProvider::keptContainerCount()
{
    QMutexLocker lock(&g_scopesMutex);
    return int(g_unlocked.size());
}

bool OpenSslProvider::initCSP()
{
    QMutexLocker lock(&g_engineMutex);
    if (g_engine)
        return true;
    ENGINE *e = loadEngine();
    if (!e) {
        logger().e(u"GOST engine not found: "_s + opensslErrors());
        return false;
    }
    if (!ENGINE_init(e)) {
        logger().e(u"GOST engine init failed: "_s + opensslErrors());
        ENGINE_free(e);
        return false;
    }
    ENGINE_free(e); // the functional reference from ENGINE_init keeps it
    if (!ENGINE_set_default(e, ENGINE_METHOD_ALL)) {
        logger().e(u"GOST engine could not be made the default: "_s + opensslErrors());
        ENGINE_finish(e);
        return false;
    }
    g_engine = e;
    return true;
}

QString OpenSslProvider::addCertificate(const QString &path, const QString &password)
{
    const QString failure = u"Не удалось добавить сертификат в хранилище"_s;
    try {
        if (!initCSP())
            throw ProviderError{failure, u"Провайдер не инициализирован"_s};
        Container c = openPfx(readFile(path, failure), password, failure);
        unsigned char *der = nullptr;
        const int len = i2d_X509(c.cert.get(), &der);
        if (len <= 0)
            throw ProviderError{failure, u"Не удалось закодировать сертификат. "_s + opensslErrors()};
        const QByteArray bytes(reinterpret_cast<const char *>(der), len);
        OPENSSL_free(der);
        OrderedJsonObject o;
        o.add(u"success"_s, true);
        o.add(u"certificate"_s, QString::fromLatin1(bytes.toBase64()));
        o.add(u"alias"_s, aliasOf(c.cert.get()));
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
        const QByteArray hash = hashOfBase64(kind.digestName, message, failure, u"Сообщение"_s);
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
        const QByteArray bytes = readFile(path, failure);
        const UnlockedPtr u = unlockedContainer(path, bytes,
                                                QCryptographicHash::hash(bytes, QCryptographicHash::Sha256), password,
                                                failure);
        const Container &c = u->container;
        const KeyKind kind = *keyKind(c.key.get());
        const QByteArray hash = decodeBase64(digest, failure, u"Хэш"_s);
        const EVP_MD *md = EVP_get_digestbyname(kind.digestName);
        if (!md || hash.size() != EVP_MD_get_size(md))
            throw ProviderError{failure, u"Длина хэша не соответствует алгоритму ключа"_s};
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(c.key.get(), nullptr),
                                                                        EVP_PKEY_CTX_free);
        size_t len = 0;
        const auto *in = reinterpret_cast<const unsigned char *>(hash.constData());
        if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 ||
            EVP_PKEY_sign(ctx.get(), nullptr, &len, in, size_t(hash.size())) <= 0)
            throw ProviderError{failure, u"Ошибка подписи. "_s + opensslErrors()};
        QByteArray sig(qsizetype(len), Qt::Uninitialized);
        if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &len, in, size_t(hash.size())) <= 0)
            throw ProviderError{failure, u"Ошибка подписи. "_s + opensslErrors()};
        sig.truncate(qsizetype(len));
        OrderedJsonObject o;
        o.add(u"signature"_s, QString::fromLatin1(sig.toBase64()));
        o.add(u"success"_s, true);
        o.add(u"digest"_s, QString::fromLatin1(hash.toBase64()));
        o.add(u"signatureAlgorithm"_s, QString::fromLatin1(kind.signatureAlgorithm));
        return QString::fromUtf8(o.bytes());
    } catch (const ProviderError &e) {
        return failureReply(e, true);
    }
}
