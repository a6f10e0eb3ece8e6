#include "json_models/autorization_entity/region.h"

#include "json_models/json_reader.h"

Region Region::fromJson(const JsonValue &map)
{
    Region r;
    r.name = map.text("name");
    r.host = map.text("host");
    r.hidden = map.text("hidden", QStringLiteral("0"));
    r.gosuslugi = map.text("gosuslugi", QStringLiteral("0"));
    r.version = map.text("version");
    r.os_block = map.text("os_block");
    r.vorna = map.text("vorna");
    return r;
}

QJsonObject Region::toJson() const
{
    QJsonObject o;
    o.insert(u"name", name);
    o.insert(u"host", host);
    o.insert(u"hidden", hidden);
    o.insert(u"gosuslugi", gosuslugi);
    o.insert(u"version", version);
    o.insert(u"os_block", os_block);
    o.insert(u"vorna", vorna);
    return o;
}
