#pragma once

#include "quorvit/models/certificate.h"
#include "quorvit/models/sign_result.h"

#include <QCoroTask>

#include <functional>

// A request the certificate page serves: its signer runs with the chosen
// certificate and the container password.
template <typename T>
class SignRequest {
public:
    using Signer = std::function<QCoro::Task<T>(Certificate, QString)>;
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
