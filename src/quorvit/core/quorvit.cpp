#include "quorvit/core/quorvit.h"

#include "data_parsers/logger.h"
#include "quorvit/providers/openssl_provider.h"

#include <QDir>
#include <QPointer>

#include "app/navigator.h"

using namespace Qt::StringLiterals;

QCoro::Task<std::shared_ptr<Quorvit>> Quorvit::getInstance()
{
    std::shared_ptr<Quorvit> q(new Quorvit);
    q->repository = std::make_shared<SPCertificateRepository>();
    co_return q;
}

QCoro::Task<QList<Certificate>> Quorvit::getCertificates()
{
    auto repo = repository;
    co_return co_await repo->getEntities();
}

QCoro::Task<std::optional<SignResult>> Quorvit::interface(Navigator *context, MessageSignRequest request)
{
    QPointer<Navigator> navigator(context);
    Q_UNUSED(request);
    const QString folder = OpenSslProvider::certificatesFolder();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("Could not create the certificates folder");
    // The certificate page is not part of this build yet.
    logger().i(u"Quorvit::interface: certificate page unavailable"_s);
    co_return std::nullopt;
}
