#include "quorvit/services/certificate_service.h"

#include "data_parsers/logger.h"
#include "quorvit/native/native.h"
#include "quorvit/providers/openssl_provider.h"
#include "quorvit/utils/secret_text.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFile>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> wait(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Deletes a container copy; only a UUID names a file here.
void removeContainer(const QString &uuid)
{
    const QString path = OpenSslProvider::containerPath(uuid);
    if (path.isEmpty()) {
        logger().e(u"Certificate identifier is not a UUID, no file removed"_s);
        return;
    }
    QFile::remove(path);
}

// Overwrites a password in its own buffer on every way out of a scope.
struct WipeOnExit {
    QString &password;
    ~WipeOnExit() { wipeText(password); }
};

// Unlocks the page on every way out of a scope.
struct UnlockGuard {
    QPointer<LockService> lock;
    ~UnlockGuard()
    {
        if (lock)
            lock->unlockScreen();
    }
};

} // namespace

void BaseChangeNotifier::setEntities(QList<Certificate> list)
{
    m_entities = std::move(list);
    emit changed();
}

QCoro::Task<QList<Certificate>> BaseChangeNotifier::getEntities()
{
    QPointer<BaseChangeNotifier> self(this);
    auto repo = repository;
    co_await wait(50);
    QList<Certificate> list = co_await repo->getEntities();
    if (self)
        self->setEntities(list);
    co_return list;
}

CertificateService::CertificateService(std::shared_ptr<CertificateRepository> repository,
                                       SignRequest<SignResult>::Signer signer, QObject *parent)
    : BaseChangeNotifier(std::move(repository), parent), m_signer(std::move(signer))
{}

QCoro::Task<std::optional<Certificate>> CertificateService::addCertificate(CertificatePageContext *context)
{
    QPointer<CertificateService> self(this);
    QPointer<CertificatePageContext> page(context);
    auto repo = repository;
    const std::optional<QString> file = co_await page->pickPfxFile();
    if (!page || !file || file->isEmpty())
        co_return std::nullopt;
    const QString title = u"Введите пароль для\n распаковки сертификата"_s;
    std::optional<QString> password = co_await page->showInputDialog(title);
    if (!page || !password || password->isEmpty())
        co_return std::nullopt;
    UnlockGuard unlock{page->lockService()};
    if (unlock.lock)
        unlock.lock->lockScreen();
    // Held outside the scope that wipes the password as soon as the call is over.
    std::optional<Result<Certificate>> imported;
    {
        const WipeOnExit wipe{*password};
        imported = co_await Native::addCertificate(*file, *password);
    }
    if (!*imported) {
        if (page)
            page->showError(imported->error(), imported->details());
        co_return std::nullopt;
    }
    // The container is imported: it is stored even when the page has gone meanwhile.
    const Certificate certificate = std::move(*imported).value();
    const bool added = co_await repo->add(certificate);
    if (!added) {
        // The provider made a copy under the new identifier; an equal one is stored already.
        removeContainer(certificate.uuid);
        if (page)
            page->showError(u"Сертификат уже добавлен"_s, std::nullopt);
        co_return std::nullopt;
    }
    if (self) {
        self->m_entities.reset();
        emit self->changed();
    }
    co_return certificate;
}

QCoro::Task<> CertificateService::sign(CertificatePageContext *context, Certificate certificate)
{
    auto signer = m_signer;
    QPointer<CertificatePageContext> page(context);
    const QString title = u"Введите пароль для\n доступа к контейнеру приватного ключа"_s;
    std::optional<QString> password = co_await page->showInputDialog(title);
    if (!page || !password || password->isEmpty())
        co_return;
    const WipeOnExit wipe{*password};
    UnlockGuard unlock{page->lockService()};
    if (unlock.lock)
        unlock.lock->lockScreen();
    co_await wait(500);
    if (!page)
        co_return;
    try {
        std::optional<Result<SignResult>> result;
        {
            const WipeOnExit wipeAfterCall{*password};
            result = co_await signer(certificate, *password);
        }
        // A result that arrives after the page has gone has nobody to go to.
        if (!page)
            co_return;
        if (*result)
            page->closePage(std::move(*result).value());
        else
            page->showError(result->error(), result->details());
    } catch (const std::exception &e) {
        // A signer of the caller's own that throws.
        if (page)
            page->showError(u"Возникла ошибка при выполнении ЭП"_s, QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> CertificateService::removeCertificate(Certificate certificate)
{
    QPointer<CertificateService> self(this);
    auto repo = repository;
    const QString uuid = certificate.uuid;
    removeContainer(uuid); // a missing file is fine
    co_await repo->remove(certificate);
    if (self) {
        self->m_entities.reset();
        emit self->changed();
    }
}
