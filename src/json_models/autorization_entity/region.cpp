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

OrderedJsonObject Region::toJson() const
{
    return OrderedJsonObject()
        .add(u"name", name)
        .add(u"host", host)
        .add(u"hidden", hidden)
        .add(u"gosuslugi", gosuslugi)
        .add(u"version", version)
        .add(u"os_block", os_block)
        .add(u"vorna", vorna);
}
