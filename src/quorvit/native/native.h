#pragma once

#include "json_models/raw_json_text.h"
#include "quorvit/core/api_response_exception.h"
#include "quorvit/models/certificate.h"
#include "quorvit/models/sign_result.h"
#include "quorvit/native/method_channel.h"
#include "quorvit/providers/openssl_provider.h"

#include <QCoroTask>

#include <memory>

// The package's only door to the native cryptographic provider.
class Native final {
public:
    static QCoro::Task<bool> initCSP();
    static QCoro::Task<Certificate> addCertificate(QString filePath, QString password);
    static QCoro::Task<DigestResult> digest(Certificate certificate, QString password, QString message);
    // The same over a reply's text, handed on as it stands in the reply.
    static QCoro::Task<DigestResult> digest(Certificate certificate, QString password, RawJsonText message);
    static QCoro::Task<SignResult> sign(Certificate certificate, QString password, QString digest);
    // Held around the digests and the sign of one signature.
    using SignatureScope = OpenSslProvider::SignatureScope;

    // Turns every failure of the call into ApiResponseException.
    template <typename T>
    static QCoro::Task<T> _invokeWithExceptionHandler(QCoro::Task<T> call, QString failureMessage)
    {
        try {
            co_return co_await std::move(call);
        } catch (const ApiResponseException &) {
            throw;
        } catch (const PlatformException &e) {
            throw ApiResponseException(e.message, e.details);
        } catch (const std::exception &e) {
            throw ApiResponseException(failureMessage, QString::fromUtf8(e.what()));
        }
    }

    // The channel; tests replace it with one of their own.
    static MethodChannel &channel();
    static void setChannel(std::shared_ptr<MethodChannel> channel);

private:
    static QCoro::Task<Certificate> addCertificateCall(QString filePath, QString password);
    static QCoro::Task<DigestResult> digestCall(QString uuid, QString password, QVariant message);
    static QCoro::Task<SignResult> signCall(Certificate certificate, QString password, QString digest);
};
