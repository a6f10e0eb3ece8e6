#pragma once

#include "data_parsers/result.h"
#include "json_models/raw_json_text.h"
#include "quorvit/models/certificate.h"
#include "quorvit/models/sign_result.h"

#include <QCoroTask>

#include <functional>

// A request the certificate page serves: its signer runs with the chosen
// certificate and the container password, and gives its result or why not.
template <typename T>
class SignRequest {
public:
    using Signer = std::function<QCoro::Task<Result<T>>(Certificate, QString)>;
    virtual ~SignRequest() = default;
    virtual Signer signer() const = 0;
};

// Signs one Base64 message: one digest, then one signature over it.
class MessageSignRequest final : public SignRequest<SignResult> {
public:
    explicit MessageSignRequest(QString message) : message(std::move(message)) {}
    QString message;
    Signer signer() const override;
};

// The detached CMS signature of a Base64 document, in one signature scope:
// the digests of the document, of the certificate and of the signed
// attributes, then the signature; the Base64 of the CMS signed data.
QCoro::Task<Result<QString>> signDetachedCms(Certificate certificate, QString password, RawJsonText document);
