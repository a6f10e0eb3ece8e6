#include "quorvit/core/sign_request.h"

#include "quorvit/native/native.h"

MessageSignRequest::Signer MessageSignRequest::signer() const
{
    return [message = message](Certificate certificate, QString password) -> QCoro::Task<SignResult> {
        const Native::SignatureScope scope;
        const DigestResult d = co_await Native::digest(certificate, password, message);
        co_return co_await Native::sign(certificate, password, d.digest);
    };
}
