#include "json_models/autorization_entity/proxy_data.h"

#include "json_models/json_reader.h"

ProxyData ProxyData::fromJson(const JsonValue &map)
{
    ProxyData p;
    p.host = map.text("host");
    p.port = map.text("port");
    p.login = map.text("login");
    p.password = map.text("password");
    const JsonValue on = map["isOn"];
    if (!on.isAbsent()) {
        if (on.isBool())
            p.isOn = on.boolean();
        else
            on.fail(QStringLiteral("isOn is not a boolean"));
    }
    return p;
}

QJsonObject ProxyData::toJson() const
{
    QJsonObject o;
    o.insert(u"host", host);
    o.insert(u"port", port);
    o.insert(u"login", login);
    o.insert(u"password", password);
    o.insert(u"isOn", isOn);
    return o;
}

std::optional<quint16> ProxyData::portNumber() const
{
    if (port.isEmpty())
        return quint16(0);
    for (const QChar c : port) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const uint value = port.toUInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return std::nullopt;
    return quint16(value);
}
