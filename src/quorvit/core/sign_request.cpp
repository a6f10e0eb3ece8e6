/*
 * Signs through the native provider by chaining digests and a signature, each step stopping at the
 * first failure. The plain signer digests a message and signs that digest. The CMS path digests
 * the document and the certificate, builds the structure from both, then digests and signs its
 * attributes.
 */
#include "quorvit/core/sign_request.h"

#include "data_parsers/logger.h"
#include "quorvit/models/pkcs7.h"
#include "quorvit/native/native.h"

#include <optional>

using namespace Qt::StringLiterals;

MessageSignRequest::Signer MessageSignRequest::signer() const
{
    // The message is copied into the function, so the signer does not depend on the request object
    // staying alive.
    return [message = message](Certificate certificate, QString password) -> QCoro::Task<Result<SignResult>> {
        const Native::SignatureScope scope;
        const Result<DigestResult> d = co_await Native::digest(certificate, password, message);
        if (!d)
            co_return d.failureOf();
        co_return co_await Native::sign(certificate, password, d->digest);
    };
}

namespace {

// The CMS structure could not be built of the certificate or the provider's
// texts (the models throw FormatException): the user reads the plain failure.
Failure cmsFailure(const std::exception &e)
{
    logger().e(u"CMS: "_s + QString::fromUtf8(e.what()));
    // The exception's own text goes to the log only; the user gets this general message.
    return Failure{u"Возникла ошибка при выполнении ЭП"_s, QString()};
}

} // namespace

QCoro::Task<Result<QString>> signDetachedCms(Certificate certificate, QString password, RawJsonText document)
{
    // Lives until the coroutine ends, so it spans every native call below.
    const Native::SignatureScope scope;
    const Result<> started = co_await Native::initCSP();
    if (!started)
        co_return started.failureOf();
    const Result<DigestResult> documentDigest = co_await Native::digest(certificate, password, document);
    if (!documentDigest)
        co_return documentDigest.failureOf();
    const Result<DigestResult> certificateDigest =
        co_await Native::digest(certificate, password, certificate.certificate);
    if (!certificateDigest)
        co_return certificateDigest.failureOf();
    std::optional<PKCS7> p;
    std::optional<Failure> failed;
    try {
        // Needs both digests, and the attributes signed below come out of it, so this order is
        // fixed.
        p.emplace(certificate, documentDigest->digest, certificateDigest->digest);
    } catch (const std::exception &e) {
        failed = cmsFailure(e);
    }
    if (failed)
        co_return *failed;
    const QString attributes = p->signerInfo.signedAttribute.message();
    const Result<DigestResult> attributesDigest = co_await Native::digest(certificate, password, attributes);
    if (!attributesDigest)
        co_return attributesDigest.failureOf();
    const Result<SignResult> signature = co_await Native::sign(certificate, password, attributesDigest->digest);
    if (!signature)
        co_return signature.failureOf();
    try {
        // The signature must be in place before the structure is encoded.
        p->signerInfo.attachSignature(signature->signature);
        co_return p->encoded();
    } catch (const std::exception &e) {
        failed = cmsFailure(e);
    }
    // Reached only through the handler above, so the failure is set.
    co_return *failed;
}
