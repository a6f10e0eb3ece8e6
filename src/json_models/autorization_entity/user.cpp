/*
 * Maps the sign-in record to JSON and back under the same nine keys, so a new field needs a line
 * in both methods to survive a round trip.
 */
#include "json_models/autorization_entity/user.h"

#include "json_models/json_reader.h"

User User::fromJson(const JsonValue &map)
{
    User u;
    u.login = map.text("login");
    u.password = map.text("password");
    u.url = map.text("url");
    u.veskWebSrv = map.text("veskWebSrv");
    u.serverName = map.text("serverName");
    // The fallback repeats the default in the struct; the other members have no fallback of their
    // own.
    u.gosuslugi = map.text("gosuslugi", QStringLiteral("0"));
    u.version = map.text("version");
    u.configName = map.text("configName");
    u.workplace = map.text("workplace");
    return u;
}

// The password is among the members written; keeping it elsewhere is left to the code that stores
// the record.
OrderedJsonObject User::toJson() const
{
    return OrderedJsonObject()
        .add(u"login", login)
        .add(u"password", password)
        .add(u"url", url)
        .add(u"veskWebSrv", veskWebSrv)
        .add(u"serverName", serverName)
        .add(u"gosuslugi", gosuslugi)
        .add(u"version", version)
        .add(u"configName", configName)
        .add(u"workplace", workplace);
}
