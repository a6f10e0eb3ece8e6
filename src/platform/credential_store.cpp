#include "platform/credential_store.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPointer>

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

#include "data_parsers/logger.h"

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<CredentialStore> &storeSlot()
{
    static std::unique_ptr<CredentialStore> store;
    return store;
}

QString stateText(StoreFailure::Kind kind)
{
    switch (kind) {
    case StoreFailure::Kind::Locked:
        return u"хранилище паролей заблокировано"_s;
    case StoreFailure::Kind::Cancelled:
        return u"запрос отменён"_s;
    case StoreFailure::Kind::Unavailable:
        break;
    }
    return u"хранилище паролей системы недоступно"_s;
}

// One call to the Secret Service on the session bus; its reply, or nothing
// when there is no answer within a few seconds.
QCoro::Task<std::optional<QDBusMessage>> secretServiceCall(QString path, QString interface, QString method,
                                                           QVariantList arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, path, interface, method);
    call.setArguments(arguments);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return std::nullopt;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QPointer<QDBusPendingCallWatcher> guard(watcher);
    if (!watcher->isFinished())
        co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
    if (!guard)
        co_return std::nullopt;
    const QDBusMessage reply = watcher->reply();
    watcher->deleteLater();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    co_return reply;
}

// Whether the Secret Service's default collection is locked. libsecret
// answers a read from a locked collection whose unlock prompt was dismissed
// (or could not open) as a missing entry; this tells the two apart.
QCoro::Task<bool> defaultCollectionLocked()
{
    const QString service = u"/org/freedesktop/secrets"_s;
    const QString serviceInterface = u"org.freedesktop.Secret.Service"_s;
    const QString readAlias = u"ReadAlias"_s;
    const QVariantList defaultAlias{QVariant(QStringLiteral("default"))};
    const std::optional<QDBusMessage> alias =
        co_await secretServiceCall(service, serviceInterface, readAlias, defaultAlias);
    if (!alias)
        co_return false;
    const QString collection = alias->arguments().first().value<QDBusObjectPath>().path();
    if (collection.isEmpty() || collection == u"/")
        co_return false;
    const QString properties = u"org.freedesktop.DBus.Properties"_s;
    const QString get = u"Get"_s;
    const QVariantList which{QVariant(QStringLiteral("org.freedesktop.Secret.Collection")),
                             QVariant(QStringLiteral("Locked"))};
    const std::optional<QDBusMessage> locked = co_await secretServiceCall(collection, properties, get, which);
    if (!locked)
        co_return false;
    co_return locked->arguments().first().value<QDBusVariant>().variant().toBool();
}

// Runs a keychain job to its end; its failure, if any.
QCoro::Task<std::optional<StoreFailure>> runJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    QPointer<QKeychain::Job> guard(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (!guard)
        co_return StoreFailure(StoreFailure::Kind::Unavailable, u"the keychain job went away"_s);
    std::optional<StoreFailure> failure = StoreFailure::fromKeychain(guard->error(), guard->errorString());
    if (failure)
        logger().e(u"credential store: "_s + guard->errorString());
    co_return failure;
}

} // namespace

StoreFailure::StoreFailure(Kind kind, QString details) : Failure(stateText(kind), std::move(details)), kind(kind) {}

// The keychain library's answers, as QtKeychain 0.13 gives them:
// - libsecret (gnome-keyring, KeePassXC, KWallet's Secret Service): a locked
//   collection is AccessDenied ("Cannot create an item in a locked
//   collection", or the service's own IsLocked text); an unlock prompt that
//   was dismissed leaves the collection locked, so it reads the same (a read
//   then reports EntryNotFound, see defaultCollectionLocked); a bus without
//   the service is OtherError with the bus's text ("The name
//   org.freedesktop.secrets was not provided by any .service files");
// - KWallet's own interface: a wallet the user refused to open is
//   AccessDenied "Access to keychain denied", one that cannot open
//   OtherError "Could not open wallet: …";
// - no back end at all: NoBackendAvailable.
std::optional<StoreFailure> StoreFailure::fromKeychain(int error, const QString &text)
{
    switch (QKeychain::Error(error)) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
        return std::nullopt;
    case QKeychain::AccessDeniedByUser:
        return StoreFailure(Kind::Cancelled, text);
    case QKeychain::AccessDenied:
        if (text == u"Access to keychain denied")
            return StoreFailure(Kind::Cancelled, text);
        return StoreFailure(Kind::Locked, text);
    case QKeychain::OtherError:
        if (text.contains(u"dismiss", Qt::CaseInsensitive) || text.contains(u"cancel", Qt::CaseInsensitive))
            return StoreFailure(Kind::Cancelled, text);
        if (text.contains(u"IsLocked") || text.contains(u"is locked", Qt::CaseInsensitive))
            return StoreFailure(Kind::Locked, text);
        return StoreFailure(Kind::Unavailable, text);
    case QKeychain::NoBackendAvailable:
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::NotImplemented:
        break;
    }
    return StoreFailure(Kind::Unavailable, text);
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

QCoro::Task<StoreResult<std::optional<QString>>> KeychainCredentialStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    QPointer<QKeychain::ReadPasswordJob> guard(job);
    const std::optional<StoreFailure> failure = co_await runJob(job);
    if (failure) {
        if (guard)
            job->deleteLater();
        co_return *failure;
    }
    std::optional<QString> secret;
    if (guard) {
        if (job->error() == QKeychain::NoError)
            secret = job->textData();
        job->deleteLater();
    }
    if (secret)
        co_return secret;
    const bool locked = co_await defaultCollectionLocked();
    if (locked)
        co_return StoreFailure(StoreFailure::Kind::Locked, u"the default collection is locked"_s);
    co_return std::optional<QString>();
}

QCoro::Task<StoreResult<>> KeychainCredentialStore::write(QString key, QString secret)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(secret);
    QPointer<QKeychain::WritePasswordJob> guard(job);
    const std::optional<StoreFailure> failure = co_await runJob(job);
    if (guard)
        job->deleteLater();
    if (failure)
        co_return *failure;
    co_return StoreResult<>();
}

QCoro::Task<StoreResult<>> KeychainCredentialStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    QPointer<QKeychain::DeletePasswordJob> guard(job);
    const std::optional<StoreFailure> failure = co_await runJob(job);
    if (guard)
        job->deleteLater();
    if (failure)
        co_return *failure;
    co_return StoreResult<>();
}

QCoro::Task<StoreResult<std::optional<QString>>> MemoryCredentialStore::read(QString key)
{
    if (!m_entries.contains(key))
        co_return std::optional<QString>();
    co_return std::optional<QString>(m_entries.value(key));
}

QCoro::Task<StoreResult<>> MemoryCredentialStore::write(QString key, QString secret)
{
    m_entries.insert(key, secret);
    co_return StoreResult<>();
}

QCoro::Task<StoreResult<>> MemoryCredentialStore::remove(QString key)
{
    m_entries.remove(key);
    co_return StoreResult<>();
}
