#pragma once

#include "platform/app_settings.h"
#include "data_parsers/logger.h"
#include "json_models/json_reader.h"
#include "quorvit/models/certificate.h"
#include "quorvit/utils/der.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

template <typename T>
class BaseRepository {
public:
    virtual ~BaseRepository() = default;
};

class StorageRepository {
public:
    virtual ~StorageRepository() = default;
};

// A list of T kept as one preference text under key.
template <typename T>
class SPStorageRepository : public StorageRepository {
public:
    explicit SPStorageRepository(QString key) : key(std::move(key)) {}

    QString key;
    std::optional<QList<T>> cache;

    // Every repository of a key shares one stored list: a save or clear by one
    // makes the caches of the others stale, so they read the store again.
    static quint64 &generation(const QString &key)
    {
        static QHash<QString, quint64> generations;
        return generations[key];
    }
    bool cacheCurrent() const { return cache && m_cacheGeneration == generation(key); }
    void setCache(QList<T> list)
    {
        cache = std::move(list);
        m_cacheGeneration = generation(key);
    }
    void storeChanged()
    {
        ++generation(key);
        m_cacheGeneration = generation(key);
    }

    virtual QCoro::Task<QList<T>> getEntities() = 0;
    virtual QCoro::Task<> save(QList<T> list) = 0;

    QCoro::Task<bool> add(T item)
    {
        QList<T> list = co_await getEntities();
        if (list.contains(item))
            co_return false;
        list.append(item);
        co_await save(list);
        co_return true;
    }

    QCoro::Task<bool> remove(T item)
    {
        QList<T> list = co_await getEntities();
        const qsizetype i = list.indexOf(item);
        if (i < 0)
            co_return false;
        list.removeAt(i);
        co_await save(list);
        co_return true;
    }

    QCoro::Task<> clear()
    {
        cache.reset();
        AppSettings::remove(key);
        AppSettings::sync();
        storeChanged();
        co_return;
    }

private:
    quint64 m_cacheGeneration = 0;
};

// Stores T as JSON objects in a JSON array.
template <typename T>
class ObjectSPStorageRepository : public SPStorageRepository<T> {
public:
    using Reader = std::function<T(const JsonValue &)>;
    ObjectSPStorageRepository(QString key, Reader fromJson)
        : SPStorageRepository<T>(std::move(key)), fromJson(std::move(fromJson))
    {}

    Reader fromJson;

    QCoro::Task<QList<T>> getEntities() override
    {
        if (this->cacheCurrent())
            co_return QList<T>(*this->cache); // a copy: QCoro moves from an lvalue co_return
        if (!AppSettings::contains(this->key)) {
            this->setCache(QList<T>());
            co_return QList<T>(*this->cache); // a copy: QCoro moves from an lvalue co_return
        }
        const auto doc = JsonDocument::parse(AppSettings::value(this->key).toUtf8());
        if (!doc->ok() || !doc->root().isArray()) {
            logger().e(QStringLiteral("Stored list %1 is unreadable").arg(this->key));
            this->setCache(QList<T>());
            co_return QList<T>(*this->cache); // a copy: QCoro moves from an lvalue co_return
        }
        QList<T> list;
        doc->root().forEachElement([&](const JsonValue &element) {
            // Each element gets its own document so one bad record cannot spoil the rest.
            const auto one = JsonDocument::parse(element.raw());
            try {
                if (!one->ok() || !one->root().isObject())
                    throw FormatException(QStringLiteral("not an object"));
                list.append(this->fromJson(one->root()));
            } catch (const std::exception &e) {
                logger().e(
                    QStringLiteral("Stored element of %1 skipped: %2").arg(this->key, QString::fromUtf8(e.what())));
            }
        });
        co_return list;
    }

    QCoro::Task<> save(QList<T> list) override
    {
        QStringList parts;
        for (const T &item : list)
            parts << item.toJson();
        AppSettings::setValue(this->key, QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']'));
        AppSettings::sync();
        this->storeChanged();
        this->cache = list;
        co_return;
    }
};

// The store of certificates the page and its providers know.
class CertificateRepository : public BaseRepository<Certificate>, public ObjectSPStorageRepository<Certificate> {
public:
    using ObjectSPStorageRepository<Certificate>::ObjectSPStorageRepository;
};

class SPCertificateRepository final : public CertificateRepository {
public:
    SPCertificateRepository()
        : CertificateRepository(QStringLiteral("Certificate"),
                                [](const JsonValue &v) { return Certificate::fromJson(v); })
    {}
};
