#pragma once

#include "data_parsers/result.h"
#include "json_models/raw_json_text.h"
#include "quorvit/core/api_response_exception.h"
#include "quorvit/models/certificate.h"
#include "quorvit/models/sign_result.h"
#include "quorvit/native/method_channel.h"
#include "quorvit/providers/openssl_provider.h"

#include <QCoroTask>

#include <memory>
#include <type_traits>

// The package's only door to the native cryptographic provider. Each call
// gives its value or why it failed: the message for the user (empty when the
// provider gave none) and its details.
class Native final {
public:
    static QCoro::Task<Result<>> initCSP();
    static QCoro::Task<Result<Certificate>> addCertificate(QString filePath, QString password);
    static QCoro::Task<Result<DigestResult>> digest(Certificate certificate, QString password, QString message);
    // The same over a reply's text, handed on as it stands in the reply.
    static QCoro::Task<Result<DigestResult>> digest(Certificate certificate, QString password, RawJsonText message);
    static QCoro::Task<Result<SignResult>> sign(Certificate certificate, QString password, QString digest);
    // Held around the digests and the sign of one signature.
    using SignatureScope = OpenSslProvider::SignatureScope;

    // The call's value, or its failure: what the channel and the reply
    // readers throw stops here.
    template <typename T>
    static QCoro::Task<Result<T>> _invokeWithExceptionHandler(QCoro::Task<T> call, QString failureMessage)
    {
        std::optional<Failure> failure;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(call);
                co_return Result<T>::success();
            } else {
                co_return co_await std::move(call);
            }
        } catch (const ApiResponseException &e) {
            failure.emplace(e.message.value_or(QString()), e.exception);
        } catch (const PlatformException &e) {
            failure.emplace(e.message, e.details);
        } catch (const std::exception &e) {
            failure.emplace(std::move(failureMessage), QString::fromUtf8(e.what()));
        }
        co_return std::move(*failure);
    }

    // The channel; tests replace it with one of their own.
    static MethodChannel &channel();
    static void setChannel(std::shared_ptr<MethodChannel> channel);

private:
    static QCoro::Task<> initCSPCall();
    static QCoro::Task<Certificate> addCertificateCall(QString filePath, QString password);
    static QCoro::Task<DigestResult> digestCall(QString uuid, QString password, QVariant message);
    static QCoro::Task<SignResult> signCall(Certificate certificate, QString password, QString digest);
};
