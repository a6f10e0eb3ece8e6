#pragma once

#include "quorvit/core/sign_request.h"
#include "quorvit/repositories/certificate_repository.h"
#include "quorvit/services/lock_service.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

// What the certificate page gives its logic: the package's dialogs, the page's
// busy flag and the way to close the page with a result. It is the page's
// object: the service watches it across its waits and does nothing on a page
// that has gone.
class CertificatePageContext : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // A ".pfx" file chosen by the user; nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickPfxFile() = 0;
    virtual QCoro::Task<std::optional<QString>> showInputDialog(QString title) = 0;
    // Not waited for.
    virtual void showError(QString message, std::optional<QString> details) = 0;
    virtual void closePage(SignResult result) = 0;
    // The identifying details of a certificate; not waited for.
    virtual void showDetails(QString subjectDN) { Q_UNUSED(subjectDN); }
    virtual LockService *lockService() = 0;
};

// An observable list loaded from a repository.
class BaseChangeNotifier : public QObject {
    Q_OBJECT
public:
    explicit BaseChangeNotifier(std::shared_ptr<CertificateRepository> repository, QObject *parent = nullptr)
        : QObject(parent), repository(std::move(repository))
    {}

    std::shared_ptr<CertificateRepository> repository;
    std::optional<QList<Certificate>> entities() const { return m_entities; }
    void setEntities(QList<Certificate> list);
    QCoro::Task<QList<Certificate>> getEntities();

signals:
    void changed();

protected:
    std::optional<QList<Certificate>> m_entities;
};

class CertificateService final : public BaseChangeNotifier {
    Q_OBJECT
public:
    CertificateService(std::shared_ptr<CertificateRepository> repository, SignRequest<SignResult>::Signer signer,
                       QObject *parent = nullptr);

    QCoro::Task<std::optional<Certificate>> addCertificate(CertificatePageContext *context);
    QCoro::Task<> sign(CertificatePageContext *context, Certificate certificate);
    QCoro::Task<> removeCertificate(Certificate certificate);

private:
    SignRequest<SignResult>::Signer m_signer;
};
