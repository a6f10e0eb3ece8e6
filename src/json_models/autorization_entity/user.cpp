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
    u.gosuslugi = map.text("gosuslugi", QStringLiteral("0"));
    u.version = map.text("version");
    u.configName = map.text("configName");
    u.workplace = map.text("workplace");
    return u;
}

QJsonObject User::toJson() const
{
    QJsonObject o;
    o.insert(u"login", login);
    o.insert(u"password", password);
    o.insert(u"url", url);
    o.insert(u"veskWebSrv", veskWebSrv);
    o.insert(u"serverName", serverName);
    o.insert(u"gosuslugi", gosuslugi);
    o.insert(u"version", version);
    o.insert(u"configName", configName);
    o.insert(u"workplace", workplace);
    return o;
}
