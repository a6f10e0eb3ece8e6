// lk-gost-signer: opens GOST key containers (PFX) and signs hashes with their
// keys for the client. It is the only process that loads OpenSSL's GOST
// engine. Requests come on stdin and replies go to stdout as frames (see
// quorvit/providers/signer_frames.h); it exits when stdin closes. Passwords
// arrive only in requests; nothing secret is written anywhere.

#include "quorvit/providers/openssl_errors.h"
#include "quorvit/providers/signer_frames.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <csignal>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using signer_frames::Fields;
using signer_frames::ProviderError;
using signer_frames::text;
using signer_frames::utf8;

namespace {

constexpr qint64 kMaxPfxSize = 16 * 1024 * 1024;

// A wrong password is the cause the user reads first; the failed step is its detail.
const QString kWrongPassword = QStringLiteral("Неверный пароль контейнера");

// A password's bytes, wiped when they go out of scope.
class SecretBytes final {
public:
    explicit SecretBytes(const std::string &bytes) : m_bytes(bytes.data(), qsizetype(bytes.size())) {}
    ~SecretBytes()
    {
        if (!m_bytes.isEmpty())
            OPENSSL_cleanse(m_bytes.data(), size_t(m_bytes.size()));
    }
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;
    const char *data() const { return m_bytes.constData(); }
    int size() const { return int(m_bytes.size()); }
    bool sameAs(const SecretBytes &other) const
    {
        return size() == other.size() && CRYPTO_memcmp(data(), other.data(), size_t(size())) == 0;
    }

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
Container openPfx(const QByteArray &bytes, const SecretBytes &pw, const QString &failureMessage)
{
    ERR_clear_error();
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12(nullptr, &p, long(bytes.size())), PKCS12_free);
    if (!p12)
        throw ProviderError{failureMessage, u"Файл повреждён или не является контейнером PFX. "_s + opensslErrors()};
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

// The key kind of each container last opened whole, by path, with a hash of
// the file's bytes. Nothing secret: it lets a digest, which needs only the
// kind, check the password by the container's MAC alone instead of unpacking
// the key each time (every unpacking step costs a key derivation).
struct KnownKind {
    QByteArray fileHash;
    KeyKind kind;
};
QHash<QString, KnownKind> g_kinds;

std::optional<KeyKind> knownKind(const QString &path, const QByteArray &fileHash)
{
    const auto it = g_kinds.constFind(path);
    if (it == g_kinds.cend() || it->fileHash != fileHash)
        return std::nullopt;
    return it->kind;
}

// A container unlocked by a call inside the client's signature scope, with
// the file hash and the password that unlocked it. The key is freed (OpenSSL
// clears it) and the password wiped with the last reference.
struct Unlocked {
    Unlocked(QByteArray fileHash, const std::string &password, Container container)
        : fileHash(std::move(fileHash)), password(password), container(std::move(container))
    {}
    bool opens(const QByteArray &hash, const SecretBytes &pw) const { return hash == fileHash && pw.sameAs(password); }
    const QByteArray fileHash;
    const SecretBytes password;
    const Container container;
};
using UnlockedPtr = std::shared_ptr<const Unlocked>;

// Kept until the client's last signature scope ends ("drop").
QHash<QString, UnlockedPtr> g_unlocked;

// The container at path unlocked with the password: the one kept when the
// bytes and the password are the same, else opened whole (and kept when
// `keep`).
UnlockedPtr unlockedContainer(const QString &path, const QByteArray &bytes, const QByteArray &fileHash,
                              const std::string &password, bool keep, const QString &failureMessage)
{
    {
        const SecretBytes pw(password);
        const auto it = g_unlocked.constFind(path);
        if (it != g_unlocked.cend() && (*it)->opens(fileHash, pw))
            return *it;
    }
    const SecretBytes pw(password);
    auto opened = std::make_shared<const Unlocked>(fileHash, password, openPfx(bytes, pw, failureMessage));
    g_kinds.insert(path, KnownKind{fileHash, *keyKind(opened->container.key.get())});
    if (keep)
        g_unlocked.insert(path, opened);
    return opened;
}

// The container's key kind, its password checked: inside a signature scope
// by the container that scope unlocked, else by the MAC alone when the same
// bytes were opened whole before, else by opening them whole.
KeyKind checkedKind(const QString &path, const std::string &password, bool keep, const QString &failureMessage)
{
    const QByteArray bytes = readFile(path, failureMessage);
    const QByteArray fileHash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    if (keep) {
        const UnlockedPtr u = unlockedContainer(path, bytes, fileHash, password, true, failureMessage);
        return *keyKind(u->container.key.get());
    }
    const SecretBytes pw(password);
    if (const std::optional<KeyKind> known = knownKind(path, fileHash)) {
        ERR_clear_error();
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12(nullptr, &p, long(bytes.size())), PKCS12_free);
        if (p12 && PKCS12_mac_present(p12.get())) {
            if (!PKCS12_verify_mac(p12.get(), pw.data(), pw.size())) {
                ERR_clear_error();
                throw ProviderError{kWrongPassword, failureMessage};
            }
            return *known;
        }
    }
    Container c = openPfx(bytes, pw, failureMessage);
    const KeyKind kind = *keyKind(c.key.get());
    g_kinds.insert(path, KnownKind{fileHash, kind});
    return kind;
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

// What failed, with OpenSSL's reasons when it gave any; the client shows it.
QString failed(const QString &what)
{
    const QString errors = opensslErrors();
    return errors.isEmpty() ? what : what + u": "_s + errors;
}

// The engine as this process's default for every method; empty, or why not.
QString initEngine()
{
    ENGINE *e = loadEngine();
    if (!e)
        return failed(u"Не найден модуль ГОСТ для OpenSSL"_s);
    if (!ENGINE_init(e)) {
        const QString why = failed(u"Не удалось загрузить модуль ГОСТ для OpenSSL"_s);
        ENGINE_free(e);
        return why;
    }
    ENGINE_free(e); // the functional reference from ENGINE_init keeps it
    if (!ENGINE_set_default(e, ENGINE_METHOD_ALL)) {
        const QString why = failed(u"Модуль ГОСТ не удалось сделать основным для OpenSSL"_s);
        ENGINE_finish(e);
        return why;
    }
    return {};
}

// The certificate's DER and its alias.
signer_frames::AddReply addCertificate(const signer_frames::AddRequest &r)
{
    const SecretBytes pw(r.password.bytes());
    const Container c = openPfx(readFile(r.path, r.failure), pw, r.failure);
    unsigned char *der = nullptr;
    const int len = i2d_X509(c.cert.get(), &der);
    if (len <= 0)
        throw ProviderError{r.failure, u"Не удалось закодировать сертификат. "_s + opensslErrors()};
    std::string out(reinterpret_cast<const char *>(der), size_t(len));
    OPENSSL_free(der);
    return {out, aliasOf(c.cert.get())};
}

// The key's digest and signature algorithms.
signer_frames::KindReply kind(const signer_frames::KindRequest &r)
{
    const KeyKind k = checkedKind(r.path, r.password.bytes(), r.keep, r.failure);
    return {k.digestName, QString::fromLatin1(k.signatureAlgorithm)};
}

// The signature of the hash.
signer_frames::SignReply sign(const signer_frames::SignRequest &r)
{
    const QByteArray bytes = readFile(r.path, r.failure);
    const UnlockedPtr u = unlockedContainer(r.path, bytes, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256),
                                            r.password.bytes(), r.keep, r.failure);
    const Container &c = u->container;
    const KeyKind kind = *keyKind(c.key.get());
    if (!r.hashValid)
        throw ProviderError{r.failure, u"Хэш не в кодировке Base64"_s};
    const std::string &hash = r.hash;
    const EVP_MD *md = EVP_get_digestbyname(kind.digestName);
    if (!md || hash.size() != size_t(EVP_MD_get_size(md)))
        throw ProviderError{r.failure, u"Длина хэша не соответствует алгоритму ключа"_s};
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(c.key.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    size_t len = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(hash.data());
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 || EVP_PKEY_sign(ctx.get(), nullptr, &len, in, hash.size()) <= 0)
        throw ProviderError{r.failure, u"Ошибка подписи. "_s + opensslErrors()};
    std::string sig(len, '\0');
    if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &len, in, hash.size()) <= 0)
        throw ProviderError{r.failure, u"Ошибка подписи. "_s + opensslErrors()};
    sig.resize(len);
    return {sig, QString::fromLatin1(kind.signatureAlgorithm)};
}

// The reply to a request that opens a container: a refusal worded after its
// failure when the engine did not load or the work fails.
template <class Request, class Work>
Fields answer(const Request &r, const QString &engineFailure, Work work)
{
    try {
        if (!engineFailure.isEmpty())
            throw ProviderError{r.failure, u"Провайдер не инициализирован"_s};
        return signer_frames::ok(work(r));
    } catch (const ProviderError &e) {
        return signer_frames::refusal(e);
    }
}

// The reply to one request; no fields for one that takes no reply.
Fields serve(const Fields &r, const QString &engineFailure)
{
    using namespace signer_frames;
    if (decodeRequest<InitRequest>(r))
        return engineFailure.isEmpty() ? ok(InitReply{}) : refusal({engineFailure, QString()});
    if (decodeRequest<CountRequest>(r))
        return ok(CountReply{int(g_unlocked.size())});
    if (decodeRequest<DropRequest>(r)) {
        g_unlocked.clear();
        return {};
    }
    if (const std::optional<AddRequest> add = decodeRequest<AddRequest>(r))
        return answer(*add, engineFailure, addCertificate);
    if (const std::optional<KindRequest> k = decodeRequest<KindRequest>(r))
        return answer(*k, engineFailure, kind);
    if (const std::optional<SignRequest> s = decodeRequest<SignRequest>(r))
        return answer(*s, engineFailure, sign);
    return refusal({u"Не удалось выполнить запрос"_s, u"Неизвестный запрос"_s});
}

} // namespace

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    const QString engineFailure = initEngine();
    for (;;) {
        Fields request;
        if (signer_frames::readFrame(STDIN_FILENO, request, signer_frames::kForever) != signer_frames::Io::Done)
            return 0;
        Fields reply = serve(request, engineFailure);
        signer_frames::wipe(request);
        if (reply.empty())
            continue;
        std::string frame = signer_frames::encode(reply);
        const bool sent = signer_frames::writeAll(STDOUT_FILENO, frame, signer_frames::kForever) ==
                          signer_frames::Io::Done;
        signer_frames::wipe(frame);
        if (!sent)
            return 0;
    }
}
