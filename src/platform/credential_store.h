#pragma once

#include <QHash>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "data_parsers/result.h"

// Why the protected store did not do what it was asked; the message names the
// store's state in the words a user reads ("хранилище паролей заблокировано").
struct StoreFailure final : Failure {
    enum class Kind {
        Locked,      // the store (its collection) is locked and stayed so
        Cancelled,   // the store's own prompt (unlock, access) was dismissed
        Unavailable, // no store answers, or it failed otherwise
    };
    StoreFailure(Kind kind, QString details);
    Kind kind;

    // How the keychain library's answer reads: its error code and text (the
    // Secret Service of gnome-keyring, KeePassXC or KWallet through libsecret,
    // or KWallet's own interface); nothing for a success or a missing entry.
    static std::optional<StoreFailure> fromKeychain(int error, const QString &text);
};

template <class T = void>
using StoreResult = Result<T, StoreFailure>;

// The protected store for passwords, one secret per key. The real store is
// the desktop keyring (Secret Service); tests use the in-memory one.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The secret under key, nothing when there is none; a failure when the store refused.
    virtual QCoro::Task<StoreResult<std::optional<QString>>> read(QString key) = 0;
    virtual QCoro::Task<StoreResult<>> write(QString key, QString secret) = 0;
    virtual QCoro::Task<StoreResult<>> remove(QString key) = 0;

    // The store the application uses (the keyring unless replaced).
    static CredentialStore &instance();
    static void setInstance(std::unique_ptr<CredentialStore> store);
};

class KeychainCredentialStore final : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("lk-client"));

    QCoro::Task<StoreResult<std::optional<QString>>> read(QString key) override;
    QCoro::Task<StoreResult<>> write(QString key, QString secret) override;
    QCoro::Task<StoreResult<>> remove(QString key) override;

private:
    QString m_service;
};

class MemoryCredentialStore final : public CredentialStore {
public:
    QCoro::Task<StoreResult<std::optional<QString>>> read(QString key) override;
    QCoro::Task<StoreResult<>> write(QString key, QString secret) override;
    QCoro::Task<StoreResult<>> remove(QString key) override;

    const QHash<QString, QString> &entries() const { return m_entries; }

private:
    QHash<QString, QString> m_entries;
};
