/*
 * Splits a sign-in record over two places: its JSON goes to AppSettings and its password to
 * CredentialStore, under the same key. The load and save templates hold the shared path, and the
 * public functions fix the record type. A refused password read does not fail the load: it travels
 * beside the record in Loaded, where loadUser turns it into a text for the user and loadProxy
 * drops it. saveProxy does not use save, because the two differ in what happens after a refusal.
 */
#include "models/stored_records.h"

#include "platform/app_settings.h"
#include "data_parsers/logger.h"
#include "json_models/json_reader.h"
#include "platform/credential_store.h"

namespace StoredRecords {

// A record as read, and why its password could not be read.
template <typename T>
struct Loaded {
    T record;
    std::optional<StoreFailure> unread;
};

// Gives nothing for a missing key, for "{}" and for text that does not parse into the record; a
// password that could not be read still gives the record, with unread set.
template <typename T>
static QCoro::Task<std::optional<Loaded<T>>> load(QString key)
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
    // fromJson hands back a record in any case and its errors show up in the document, so ok() is
    // asked a second time before the record is used.
    T record = T::fromJson(doc->root());
    if (!doc->ok()) {
        logger().e(QStringLiteral("stored record ") + key + QStringLiteral(": ") + doc->error());
        co_return std::nullopt;
    }
    // A password found in the JSON wins, and the credential store is then not asked.
    if (record.password.isEmpty()) {
        const StoreResult<std::optional<QString>> secret = co_await CredentialStore::instance().read(key);
        if (!secret) {
            logger().e(QStringLiteral("password of ") + key + QStringLiteral(" not read: ") + secret.error());
            co_return Loaded<T>{std::move(record), secret.failureOf()};
        }
        // No entry in the credential store is not a failure: the password stays empty and unread
        // stays unset.
        if (*secret)
            record.password = **secret;
    }
    co_return Loaded<T>{std::move(record), std::nullopt};
}

template <typename T>
static QCoro::Task<StoreResult<>> save(QString key, T record)
{
    // Must come before the clear() below, which empties the password this call stores.
    const StoreResult<> stored = co_await CredentialStore::instance().write(key, record.password);
    if (!stored)
        logger().e(QStringLiteral("password of ") + key + QStringLiteral(" was not stored: ") + stored.error());
    // Cleared whether or not the credential store took it, so the password does not reach the
    // JSON. After a refusal the other members are still written and the caller gets the failure.
    record.password.clear();
    AppSettings::setValue(key, QString::fromUtf8(record.toJson().bytes()));
    co_return stored;
}

QString passwordNotStored(const StoreFailure &failure)
{
    // There is no default case, so a compiler can warn when a new Kind lacks its text. Unavailable
    // leaves the switch for the general message.
    switch (failure.kind) {
    case StoreFailure::Kind::Locked:
        return QStringLiteral("Пароль не сохранён: хранилище паролей заблокировано. При следующем входе введите его "
                              "снова.");
    case StoreFailure::Kind::Cancelled:
        return QStringLiteral("Пароль не сохранён в хранилище паролей: запрос отменён. При следующем входе введите "
                              "его снова.");
    case StoreFailure::Kind::Unavailable:
        break;
    }
    return kPasswordNotStored;
}

QString passwordNotRead(const StoreFailure &failure)
{
    switch (failure.kind) {
    case StoreFailure::Kind::Locked:
        return QStringLiteral("Пароль не прочитан: хранилище паролей заблокировано. Введите пароль.");
    case StoreFailure::Kind::Cancelled:
        return QStringLiteral("Пароль не прочитан из хранилища паролей: запрос отменён. Введите пароль.");
    case StoreFailure::Kind::Unavailable:
        break;
    }
    return QStringLiteral("Пароль не прочитан: хранилище паролей системы недоступно. Введите пароль.");
}

QCoro::Task<std::optional<LoadedUser>> loadUser(QString key)
{
    std::optional<Loaded<User>> loaded = co_await load<User>(key);
    if (!loaded)
        co_return std::nullopt;
    LoadedUser user{std::move(loaded->record), QString()};
    if (loaded->unread)
        user.passwordUnread = passwordNotRead(*loaded->unread);
    co_return user;
}
QCoro::Task<StoreResult<>> saveUser(QString key, User user) { return save<User>(key, std::move(user)); }
QCoro::Task<std::optional<ProxyData>> loadProxy()
{
    // The reason for an unread password ends here, in the log only: the caller sees a proxy record
    // with an empty password.
    std::optional<Loaded<ProxyData>> loaded = co_await load<ProxyData>(kProxyData);
    if (!loaded)
        co_return std::nullopt;
    co_return std::move(loaded->record);
}
QCoro::Task<StoreResult<>> saveProxy(ProxyData data)
{
    // Without the password the stored setting would lose it: nothing changes.
    StoreResult<> secretStored = co_await CredentialStore::instance().write(kProxyData, data.password);
    if (!secretStored) {
        logger().e(QStringLiteral("password of ") + kProxyData + QStringLiteral(" was not stored"));
        co_return secretStored;
    }
    // Built member by member instead of with toJson, which keeps the password out. A new member of
    // ProxyData has to be added here too, or it is lost on saving.
    const OrderedJsonObject stored = OrderedJsonObject()
                                         .add(u"host", data.host)
                                         .add(u"port", data.port)
                                         .add(u"login", data.login)
                                         .add(u"isOn", data.isOn);
    AppSettings::setValue(kProxyData, QString::fromUtf8(stored.bytes()));
    co_return StoreResult<>{};
}

} // namespace StoredRecords
