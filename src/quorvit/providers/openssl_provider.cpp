/*
 * Serves the channel's calls and answers addCertificate, digest and sign with a JSON text.
 * Containers and keys are handled by a separate signer program reached through SignerProcess; the
 * hashing of a message runs here, in a library context set apart for the GOST digests. Helpers
 * throw ProviderError, and the public methods turn it into a reply with "success" false, so a
 * refusal takes the same path wherever it arises. For digest and sign a uuid names the container
 * file in the certificates folder, and init() must succeed before a container request goes out.
 */
#include "quorvit/providers/openssl_provider.h"

#include "data_parsers/logger.h"
#include "json_models/json_writer.h"
#include "json_models/raw_json_text.h"
#include "quorvit/providers/base64_reader.h"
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

using base64_reader::decodeBase64Blocks;
using signer_frames::ProviderError;

const QString kNotStarted = u"Не удалось запустить программу подписи"_s;

QByteArray bytesOf(const std::string &bytes) { return QByteArray(bytes.data(), qsizetype(bytes.size())); }

// The password's UTF-8 bytes, no other copy left.
signer_frames::Secret secretOf(const QString &password)
{
    QByteArray b = password.toUtf8();
    signer_frames::Secret secret(std::string_view(b.constData(), size_t(b.size())));
    // b is the sole owner of its buffer, so data() does not detach; with a second QByteArray
    // sharing it, the wipe would hit a fresh copy. A plain memset of a buffer about to be freed
    // may be optimised away, which OPENSSL_cleanse prevents.
    if (!b.isEmpty())
        OPENSSL_cleanse(b.data(), size_t(b.size()));
    return secret;
}

// The GOST digests, from the provider Debian's GOST package ships, in a
// library context of their own: nothing GOST enters OpenSSL's default
// context (nor, through it, the network's TLS). Null when it cannot load.
OSSL_LIB_CTX *digestContext()
{
    // The mutex covers both statics, as worker threads can arrive together. The tried flag makes
    // the first outcome final: after a failed load, later calls get null without another attempt.
    // A loaded context is kept until the process ends.
    static QMutex mutex;
    static OSSL_LIB_CTX *ctx = nullptr;
    static bool tried = false;
    QMutexLocker lock(&mutex);
    if (!tried) {
        tried = true;
        OSSL_LIB_CTX *c = OSSL_LIB_CTX_new();
        // The search path has to be set on the new context before the load, which looks the module
        // up there.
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
    // Three kinds of failure leave here as ProviderError: the program is lost, it refuses, or its
    // answer cannot be read.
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
    // An identifier that is no plain uuid gives an empty path and is refused before init() is run.
    const QString path = OpenSslProvider::containerPath(uuid);
    if (path.isEmpty())
        throw ProviderError{failureMessage, u"Неверный идентификатор сертификата"_s};
    if (const Result<> ready = OpenSslProvider::init(); !ready)
        throw ProviderError{ready.error(), ready.details()};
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

QByteArray decodeBase64(const QString &text, const QString &failureMessage, const QString &what)
{
    QByteArray out;
    // Three bytes for each four characters, plus room for a short last group: 10 unpadded
    // characters reserve 10 / 4 * 3 + 3 = 9 bytes and decode to 7.
    out.reserve(text.size() / 4 * 3 + 3);
    const bool ok = decodeBase64Blocks(text, [&out](const unsigned char *data, size_t size) {
        out.append(reinterpret_cast<const char *>(data), qsizetype(size));
    });
    if (!ok)
        throw ProviderError{failureMessage, what + u" не в кодировке Base64"_s};
    return out;
}

// withSignature is set for sign, as Native::signCall reads the "signature" key before it looks at
// "success".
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
    // Null must not reach EVP_MD_fetch: OpenSSL takes a null context as its default one, and the
    // digest would be looked up there instead.
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(libctx ? EVP_MD_fetch(libctx, digestName, nullptr) : nullptr,
                                                       EVP_MD_free);
    if (!md)
        throw ProviderError{failureMessage, u"Алгоритм хэширования недоступен: "_s + QString::fromLatin1(digestName)};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || !EVP_DigestInit_ex2(ctx.get(), md.get(), nullptr))
        throw ProviderError{failureMessage, u"Ошибка хэширования. "_s + opensslErrors()};
    // The sink cannot stop the reader, so a failed update is remembered and the remaining blocks
    // are passed over.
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
    // len is the digest's real length, for example 32 for a 256-bit digest, and just that much of
    // the buffer is returned.
    return QByteArray(reinterpret_cast<const char *>(out), int(len));
}

} // namespace

QString OpenSslProvider::certificatesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u"/certificates"_s;
}

QString OpenSslProvider::containerPath(const QString &certificateUUID)
{
    // QUuid also parses a form in braces, and isNull() covers text it cannot parse. Comparing the
    // id's canonical text with the input lets through just the plain 36-character form, in upper
    // or lower case, so no path separator reaches the file name.
    const QUuid id = QUuid::fromString(certificateUUID);
    if (id.isNull() || id.toString(QUuid::WithoutBraces) != certificateUUID.toLower())
        return {};
    // The spelling given is kept: an upper-case uuid names an upper-case file.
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
        // A program that is gone keeps no containers.
        return 0;
    }
}

qint64 OpenSslProvider::signerProcessId() { return SignerProcess::instance().processId(); }

void OpenSslProvider::setSignerTimeout(std::chrono::milliseconds timeout) { SignerProcess::setTimeout(timeout); }

// Run before each container request, not just for initCSP. The digest context is tried first, so
// the signer is not asked when hashing could not work anyway.
Result<> OpenSslProvider::init()
{
    if (!digestContext())
        return Failure{u"Не удалось инициализировать провайдер"_s, u"Не загружен провайдер хэширования ГОСТ"_s};
    const Result<> ready = SignerProcess::instance().ready();
    if (!ready) {
        logger().e(u"GOST signer not ready: "_s + ready.error());
        return Failure{kNotStarted, ready.error()};
    }
    return {};
}

QString OpenSslProvider::addCertificate(const QString &path, const QString &password)
{
    const QString failure = u"Не удалось добавить сертификат в хранилище"_s;
    try {
        if (const Result<> ready = init(); !ready)
            throw ProviderError{ready.error(), ready.details()};
        // The path is the file the user chose, not one in the certificates folder; Native copies
        // it there after this reply.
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

// Text is QString or RawJsonText and picks the decodeBase64Blocks overload that reads the message.
template <class Text>
QString digestReply(const QString &certificateUUID, const QString &password, const Text &message)
{
    const QString failure = u"Не удалось получить Digest"_s;
    try {
        // The key decides which digest applies, so the signer is asked first; a wrong password is
        // thus refused before a large message is decoded.
        const KeyKind kind = checkedKind(certificateUUID, password, failure);
        const QByteArray hash = hashOfBase64(kind.digestName.constData(), message, failure, u"Сообщение"_s);
        OrderedJsonObject o;
        o.add(u"success"_s, true);
        // Native::digestCall requires a "message" text in a success too.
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
            // An error thrown here is dropped: the request goes out with hashValid false and an
            // empty hash, and the refusal is left to the signer.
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
        // Encoded afresh from the decoded bytes, so line breaks and missing padding in the
        // argument are gone: "QUJD\nRA" comes back as "QUJDRA==".
        o.add(u"digest"_s, QString::fromLatin1(hash.toBase64()));
        o.add(u"signatureAlgorithm"_s, reply.signatureAlgorithm);
        return QString::fromUtf8(o.bytes());
    } catch (const ProviderError &e) {
        return failureReply(e, true);
    }
}
