/*
 * Carries the proxy settings between JSON and a plain record, and turns the typed port into a
 * number when one is needed.
 */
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
    // An absent value leaves isOn at false; a value that is neither absent nor a boolean is
    // reported through fail() and leaves it false too.
    if (!on.isAbsent()) {
        if (on.isBool())
            p.isOn = on.boolean();
        else
            on.fail(QStringLiteral("isOn is not a boolean"));
    }
    return p;
}

OrderedJsonObject ProxyData::toJson() const
{
    return OrderedJsonObject()
        .add(u"host", host)
        .add(u"port", port)
        .add(u"login", login)
        .add(u"password", password)
        .add(u"isOn", isOn);
}

std::optional<quint16> ProxyData::portNumber() const
{
    if (port.isEmpty())
        return quint16(0);
    // Digits are checked one by one before the conversion, so "+80" or " 80" gives nothing.
    for (const QChar c : port) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const uint value = port.toUInt(&ok);
    // "0" is refused here, so a result of 0 stands for the empty text alone; "0080" gives 80 and
    // "65536" gives nothing.
    if (!ok || value < 1 || value > 65535)
        return std::nullopt;
    return quint16(value);
}
