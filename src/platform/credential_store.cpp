#include "platform/credential_store.h"

#include <QPointer>

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

#include "data_parsers/logger.h"

static std::unique_ptr<CredentialStore> &storeSlot()
{
    static std::unique_ptr<CredentialStore> store;
    return store;
}

CredentialStore &CredentialStore::instance()
{
    auto &slot = storeSlot();
    if (!slot)
        slot = std::make_unique<KeychainCredentialStore>();
    return *slot;
}

void CredentialStore::setInstance(std::unique_ptr<CredentialStore> store) { storeSlot() = std::move(store); }

KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) {}

// Runs a keychain job to its end; the job deletes itself afterwards.
static QCoro::Task<bool> runJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    QPointer<QKeychain::Job> guard(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const bool ok = guard && guard->error() == QKeychain::NoError;
    if (guard && !ok && guard->error() != QKeychain::EntryNotFound)
        logger().e(QStringLiteral("credential store: ") + guard->errorString());
    co_return ok;
}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const bool ok = co_await runJob(job);
    std::optional<QString> result;
    if (ok)
        result = job->textData();
    job->deleteLater();
    co_return result;
}

QCoro::Task<bool> KeychainCredentialStore::write(QString key, QString secret)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(secret);
    const bool ok = co_await runJob(job);
    job->deleteLater();
    co_return ok;
}

QCoro::Task<bool> KeychainCredentialStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const bool ok = co_await runJob(job);
    job->deleteLater();
    co_return ok;
}

QCoro::Task<std::optional<QString>> MemoryCredentialStore::read(QString key)
{
    if (!m_entries.contains(key))
        co_return std::nullopt;
    co_return m_entries.value(key);
}

QCoro::Task<bool> MemoryCredentialStore::write(QString key, QString secret)
{
    m_entries.insert(key, secret);
    co_return true;
}

QCoro::Task<bool> MemoryCredentialStore::remove(QString key)
{
    m_entries.remove(key);
    co_return true;
}
