#include "models/stored_records.h"

#include "platform/app_settings.h"
#include "data_parsers/logger.h"
#include "json_models/json_reader.h"
#include "platform/credential_store.h"

namespace StoredRecords {

template <typename T>
static QCoro::Task<std::optional<T>> load(QString key)
{
    if (!AppSettings::contains(key))
        co_return std::nullopt;
    const QString text = AppSettings::value(key);
    if (text == u"{}")
        co_return std::nullopt;
    const auto doc = JsonDocument::parse(text.toUtf8());
    if (!doc->ok() || !doc->root().isObject()) {
        logger().e(QStringLiteral("stored record ") + key + QStringLiteral(" is not an object"));
        co_return std::nullopt;
    }
    T record = T::fromJson(doc->root());
    if (!doc->ok()) {
        logger().e(QStringLiteral("stored record ") + key + QStringLiteral(": ") + doc->error());
        co_return std::nullopt;
    }
    if (record.password.isEmpty()) {
        const auto secret = co_await CredentialStore::instance().read(key);
        if (secret)
            record.password = *secret;
    }
    co_return record;
}

template <typename T>
static QCoro::Task<bool> save(QString key, T record)
{
    const bool stored = co_await CredentialStore::instance().write(key, record.password);
    if (!stored)
        logger().e(QStringLiteral("password of ") + key + QStringLiteral(" was not stored"));
    record.password.clear();
    AppSettings::setValue(key, QString::fromUtf8(record.toJson().bytes()));
    co_return stored;
}

QCoro::Task<std::optional<User>> loadUser(QString key) { return load<User>(key); }
QCoro::Task<bool> saveUser(QString key, User user) { return save<User>(key, std::move(user)); }
QCoro::Task<std::optional<ProxyData>> loadProxy() { return load<ProxyData>(kProxyData); }
QCoro::Task<bool> saveProxy(ProxyData data)
{
    // Without the password the stored setting would lose it: nothing changes.
    const bool secretStored = co_await CredentialStore::instance().write(kProxyData, data.password);
    if (!secretStored) {
        logger().e(QStringLiteral("password of ") + kProxyData + QStringLiteral(" was not stored"));
        co_return false;
    }
    const OrderedJsonObject stored = OrderedJsonObject()
                                         .add(u"host", data.host)
                                         .add(u"port", data.port)
                                         .add(u"login", data.login)
                                         .add(u"isOn", data.isOn);
    AppSettings::setValue(kProxyData, QString::fromUtf8(stored.bytes()));
    co_return true;
}

} // namespace StoredRecords
