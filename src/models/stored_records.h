#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

#include "json_models/autorization_entity/proxy_data.h"
#include "json_models/autorization_entity/user.h"
#include "platform/credential_store.h"

// Sign-in records in the preference store: the JSON carries every member but
// the password, which is "" there (the proxy setting leaves it out) and lives
// in the credential store under the same key. A record stored with a password
// in the JSON (older clients) is read with it; the next save moves it to the
// credential store. A proxy setting whose password the credential store
// refuses is not stored at all.
namespace StoredRecords {

inline const QString kUserData = QStringLiteral("userdata");
inline const QString kUserDataMob = QStringLiteral("userdatamob");
inline const QString kProxyData = QStringLiteral("proxyData");

// What the sign-in screens say when the credential store refused a password.
inline const QString kPasswordNotStored =
    QStringLiteral("Пароль не сохранён: хранилище паролей системы недоступно. При следующем входе введите его снова.");
// The same for the store's state: locked, its prompt dismissed, or absent.
QString passwordNotStored(const StoreFailure &failure);
// Why a stored sign-in opens with an empty password field.
QString passwordNotRead(const StoreFailure &failure);

// A sign-in record as read; passwordUnread says why its password is empty
// when the credential store refused to read it ("" when read or none stored).
struct LoadedUser : User {
    QString passwordUnread;
};

// Nothing when the key holds nothing, "{}" or a text that does not read as
// the record.
QCoro::Task<std::optional<LoadedUser>> loadUser(QString key);
// A failure when the credential store refused the password (the rest is stored).
QCoro::Task<StoreResult<>> saveUser(QString key, User user);
QCoro::Task<std::optional<ProxyData>> loadProxy();
// A failure when the credential store refused the password (then nothing is stored).
QCoro::Task<StoreResult<>> saveProxy(ProxyData data);

} // namespace StoredRecords
