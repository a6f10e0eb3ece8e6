#pragma once

#include <QHash>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

// The protected store for passwords, one secret per key. The real store is
// the desktop keyring (Secret Service); tests use the in-memory one.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The secret under key; nothing when there is none or the store failed.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<bool> write(QString key, QString secret) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;

    // The store the application uses (the keyring unless replaced).
    static CredentialStore &instance();
    static void setInstance(std::unique_ptr<CredentialStore> store);
};

class KeychainCredentialStore final : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("lk-client"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString secret) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    QString m_service;
};

class MemoryCredentialStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString secret) override;
    QCoro::Task<bool> remove(QString key) override;

    const QHash<QString, QString> &entries() const { return m_entries; }

private:
    QHash<QString, QString> m_entries;
};
