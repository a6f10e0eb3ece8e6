#include "json_models/autorization_entity/vorna_region.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "json_models/json_reader.h"

VornaRegion VornaRegion::fromJson(const JsonValue &map)
{
    VornaRegion r;
    r.name = map.requiredText("name");
    r.host = map.requiredText("host");
    return r;
}

QJsonObject VornaRegion::toJson() const
{
    QJsonObject o;
    o.insert(u"name", name);
    o.insert(u"host", host);
    return o;
}

QString VornaRegion::encode(const QList<VornaRegion> &list)
{
    QJsonArray a;
    for (const VornaRegion &r : list)
        a.append(r.toJson());
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

std::optional<QList<VornaRegion>> VornaRegion::decode(const QString &text)
{
    const auto doc = JsonDocument::parse(text.toUtf8());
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
    if (!root.ok())
        return std::nullopt;
    return list;
}
