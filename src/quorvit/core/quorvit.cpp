/*
 * Creates the signing object with its certificate repository and reads certificates through it.
 */
#include "quorvit/core/quorvit.h"

#include "data_parsers/logger.h"

using namespace Qt::StringLiterals;

QCoro::Task<std::shared_ptr<Quorvit>> Quorvit::getInstance()
{
    std::shared_ptr<Quorvit> q(new Quorvit);
    q->repository = std::make_shared<SPCertificateRepository>();
    co_return q;
}

QCoro::Task<QList<Certificate>> Quorvit::getCertificates()
{
    // The local copy keeps the repository alive during the await.
    auto repo = repository;
    co_return co_await repo->getEntities();
}
