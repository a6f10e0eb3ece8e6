#pragma once

#include "quorvit/core/sign_request.h"
#include "quorvit/repositories/certificate_repository.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class Navigator;

// The signing package's entry object.
class Quorvit final {
public:
    static QCoro::Task<std::shared_ptr<Quorvit>> getInstance();
    QCoro::Task<QList<Certificate>> getCertificates();
    // Opens the certificate page for the request; the result of a signature,
    // nothing when the page is left without one; a failure when the page
    // cannot open. (The page's code: quorvit/ui.)
    QCoro::Task<Result<std::optional<SignResult>>> interface(Navigator *context, MessageSignRequest request);

    std::shared_ptr<SPCertificateRepository> repository;

private:
    Quorvit() = default;
};
