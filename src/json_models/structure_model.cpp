#include "json_models/structure_model.h"

#include <QJsonArray>

#include "json_models/json_reader.h"

// A list of records under key: absent when missing or null; anything but an
// array of objects fails the document.
template<typename T>
static std::optional<QList<T>> readRecordList(const JsonValue &map, std::string_view key)
{
    const JsonValue v = map[key];
    if (v.isAbsent())
        return std::nullopt;
    QList<T> list;
    if (!v.isArray()) {
        v.fail(QStringLiteral("not a list"));
        return list;
    }
    v.forEachElement([&](const JsonValue &e) {
        if (!e.isObject())
            e.fail(QStringLiteral("list entry is not an object"));
        else
            list.append(T::fromJson(e));
    });
    return list;
}

template<typename T>
static QJsonValue writeList(const std::optional<QList<T>> &list)
{
    if (!list)
        return QJsonValue(QJsonValue::Null);
    QJsonArray a;
    for (const T &item : *list)
        a.append(item.toJson());
    return a;
}

Pages Pages::fromJson(const JsonValue &map)
{
    Pages p;
    p.name = map.requiredText("Name");
    p.cLSID = map.requiredText("CLSID");
    p.path = map.requiredText("Path");
    p.progID = map.text("ProgID");
    return p;
}

QJsonObject Pages::toJson() const
{
    QJsonObject o;
    o.insert(u"Name", name);
    o.insert(u"CLSID", cLSID);
    o.insert(u"Path", path);
    o.insert(u"ProgID", progID);
    return o;
}

Items Items::fromJson(const JsonValue &map)
{
    Items i;
    i.name = map.requiredText("Name");
    i.iD = map.requiredText("ID");
    return i;
}

QJsonObject Items::toJson() const
{
    QJsonObject o;
    o.insert(u"Name", name);
    o.insert(u"ID", iD);
    return o;
}

Reports Reports::fromJson(const JsonValue &map)
{
    Reports r;
    r.name = map.requiredText("Name");
    r.iD = map.requiredText("ID");
    r.items = readRecordList<Items>(map, "items");
    return r;
}

QJsonObject Reports::toJson() const
{
    QJsonObject o;
    o.insert(u"Name", name);
    o.insert(u"ID", iD);
    o.insert(u"items", writeList(items));
    return o;
}

Documents Documents::fromJson(const JsonValue &map)
{
    Documents d;
    d.docCfgID = map.requiredText("DocCfgID");
    d.name = map.requiredText("Name");
    return d;
}

QJsonObject Documents::toJson() const
{
    QJsonObject o;
    o.insert(u"DocCfgID", docCfgID);
    o.insert(u"Name", name);
    return o;
}

Sections Sections::fromJson(const JsonValue &map)
{
    Sections s;
    s.iD = map.text("ID");
    map.text("png"); // checked for its kind, not kept
    s.name = map.text("Name");
    s.height = map.text("Height");
    if (auto sub = readRecordList<Sections>(map, "Sections"))
        s.subSections = std::move(*sub);
    s.title = map.text("Title", QStringLiteral("null"));
    s.cLSID = map.text("CLSID", QStringLiteral("qwerty"));
    s.image = map.text("Image", QStringLiteral("qwerty"));
    s.documents = readRecordList<Documents>(map, "Documents");
    s.reports = readRecordList<Reports>(map, "Reports");
    s.pages = readRecordList<Pages>(map, "Pages");
    return s;
}

QJsonObject Sections::toJson() const
{
    QJsonObject o;
    o.insert(u"ID", iD);
    o.insert(u"Name", name);
    o.insert(u"Height", height);
    o.insert(u"Sections", writeList(std::optional<QList<Sections>>(subSections)));
    o.insert(u"Title", title);
    o.insert(u"CLSID", cLSID);
    o.insert(u"Image", image);
    o.insert(u"Documents", writeList(documents));
    o.insert(u"Reports", writeList(reports));
    o.insert(u"Pages", writeList(pages));
    return o;
}

StructureModel StructureModel::fromJson(const JsonValue &map)
{
    StructureModel m;
    m.sections = readRecordList<Sections>(map, "Sections");
    return m;
}

QJsonObject StructureModel::toJson() const
{
    QJsonObject o;
    o.insert(u"Sections", writeList(sections));
    return o;
}
