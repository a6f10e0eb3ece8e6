/*
 * Converts a list of servers to one JSON text and back, entry by entry through toJson() and
 * fromJson().
 */
#include "json_models/autorization_entity/vorna_region.h"

#include "json_models/json_reader.h"

VornaRegion VornaRegion::fromJson(const JsonValue &map)
{
    VornaRegion r;
    r.name = map.requiredText("name");
    r.host = map.requiredText("host");
    return r;
}

OrderedJsonObject VornaRegion::toJson() const { return OrderedJsonObject().add(u"name", name).add(u"host", host); }

QString VornaRegion::encode(const QList<VornaRegion> &list)
{
    QList<QByteArray> entries;
    entries.reserve(list.size());
    for (const VornaRegion &r : list)
        entries.append(r.toJson().bytes());
    return QString::fromUtf8(jsonArrayText(entries));
}

std::optional<QList<VornaRegion>> VornaRegion::decode(const QString &text)
{
    const auto doc = JsonDocument::parse(text.toUtf8());
    // An empty array passes and gives an empty list, which is a different answer from nullopt.
    if (!doc->ok() || !doc->root().isArray())
        return std::nullopt;
    QList<VornaRegion> list;
    const JsonValue root = doc->root();
    root.forEachElement([&](const JsonValue &v) {
        if (!v.isObject())
            v.fail(QStringLiteral("entry is not an object"));
        else
            list.append(fromJson(v));
    });
    // The walk goes on after a failed entry, so the list may hold half-read servers by now. One
    // bad entry therefore drops the whole list.
    if (!root.ok())
        return std::nullopt;
    return list;
}
