/*
 * Reads and writes the records of the section list from a single description of each. The
 * fromJson() and toJson() methods at the end go through readRecord() and writeRecord(), which pass
 * a KeyReader or a KeyWriter to Keys<T>::visit(); that names each key with its field, and the
 * visitor fetches or inserts the value. Lists call fromJson() or toJson() of their entries, which
 * is how sections nest inside sections. Wrong kinds are recorded in the JSON document while a
 * record is still returned, so the caller has to check the document after reading.
 */
#include "json_models/structure_model.h"

#include <QJsonArray>

#include "json_models/json_reader.h"

namespace {

// The keys of each record, named once: Keys<T>::visit walks them in field
// order with a reader (fromJson) or a writer (toJson).
template <typename T>
struct Keys;

// A list of records under key: absent when missing or null; anything but an
// array of objects fails the document.
template <typename T>
std::optional<QList<T>> readRecordList(const JsonValue &map, std::string_view key)
{
    const JsonValue v = map[key];
    if (v.isAbsent())
        return std::nullopt;
    QList<T> list;
    // The list returned here is present but empty. Only the failure in the document tells it from
    // a real empty list.
    if (!v.isArray()) {
        v.fail(QStringLiteral("not a list"));
        return list;
    }
    v.forEachElement([&](const JsonValue &e) {
        // A bad entry is left out and the loop goes on; the document has failed by then anyway.
        if (!e.isObject())
            e.fail(QStringLiteral("list entry is not an object"));
        else
            list.append(T::fromJson(e));
    });
    return list;
}

// An absent list becomes null and an empty one []. Read back, null is absent again and [] is an
// empty list, so the difference survives a round trip.
template <typename T>
QJsonValue writeList(const std::optional<QList<T>> &list)
{
    if (!list)
        return QJsonValue(QJsonValue::Null);
    QJsonArray a;
    for (const T &item : *list)
        a.append(item.toJson());
    return a;
}

// Holds only a reference to the JSON value, so it must not outlive it; readRecord() uses it for a
// single visit.
struct KeyReader {
    const JsonValue &map;

    void text(std::string_view key, QString &field, const QString &def = {}) { field = map.text(key, def); }
    void required(std::string_view key, QString &field) { field = map.requiredText(key); }
    // Checked for its kind, not kept.
    void dropped(std::string_view key) { map.text(key); }
    // The field's type picks the overload: an optional list takes this one and can stay absent, a
    // plain list takes the one below.
    template <typename T>
    void list(std::string_view key, std::optional<QList<T>> &field)
    {
        field = readRecordList<T>(map, key);
    }
    // A list that is always there: empty when the key is missing or null.
    template <typename T>
    void list(std::string_view key, QList<T> &field)
    {
        // When nothing was read the field is left as it was, which is empty in a fresh record.
        if (auto read = readRecordList<T>(map, key))
            field = std::move(*read);
    }
};

// Offers the same method names and argument order as KeyReader, because visit() is compiled
// against both. A kind of field added to one is needed in the other too.
struct KeyWriter {
    QJsonObject object;

    // The default is ignored: a field that holds one is written like any other text, so an
    // untitled section gives "Title": "null".
    void text(std::string_view key, const QString &field, const QString & = {}) { object.insert(name(key), field); }
    void required(std::string_view key, const QString &field) { object.insert(name(key), field); }
    void dropped(std::string_view) {}
    template <typename T>
    void list(std::string_view key, const std::optional<QList<T>> &field)
    {
        object.insert(name(key), writeList(field));
    }
    // Wrapped in an optional that is always set, so that a plain list is written as an array and
    // never as null.
    template <typename T>
    void list(std::string_view key, const QList<T> &field)
    {
        object.insert(name(key), writeList(std::optional<QList<T>>(field)));
    }
    // A view without a copy, for keys that are ASCII literals; a key with other characters would
    // be misread as Latin-1.
    static QLatin1StringView name(std::string_view key) { return QLatin1StringView(key.data(), qsizetype(key.size())); }
};

// Starts from a default-made record, so the member initialisers in the header hold until visit()
// assigns a field.
template <typename T>
T readRecord(const JsonValue &map)
{
    T record;
    KeyReader reader{map};
    Keys<T>::visit(reader, record);
    return record;
}

// The record is const here, which is why visit() leaves its record type R open instead of naming
// T.
template <typename T>
QJsonObject writeRecord(const T &record)
{
    KeyWriter writer;
    Keys<T>::visit(writer, record);
    return writer.object;
}

// To add a field to a record, add one line to its visit(): reading and writing both follow. These
// specialisations must come before the fromJson() and toJson() definitions that use them.
template <>
struct Keys<Pages> {
    template <typename V, typename R>
    static void visit(V &v, R &p)
    {
        v.required("Name", p.name);
        v.required("CLSID", p.cLSID);
        v.required("Path", p.path);
        v.text("ProgID", p.progID);
    }
};

template <>
struct Keys<Items> {
    template <typename V, typename R>
    static void visit(V &v, R &i)
    {
        v.required("Name", i.name);
        v.required("ID", i.iD);
    }
};

template <>
struct Keys<Reports> {
    template <typename V, typename R>
    static void visit(V &v, R &r)
    {
        v.required("Name", r.name);
        v.required("ID", r.iD);
        v.list("items", r.items);
    }
};

template <>
struct Keys<Documents> {
    template <typename V, typename R>
    static void visit(V &v, R &d)
    {
        v.required("DocCfgID", d.docCfgID);
        v.required("Name", d.name);
    }
};

template <>
struct Keys<Sections> {
    template <typename V, typename R>
    static void visit(V &v, R &s)
    {
        v.text("ID", s.iD);
        // Nothing is stored for this key, so toJson() does not write it.
        v.dropped("png");
        v.text("Name", s.name);
        v.text("Height", s.height);
        // A plain list, so a section without children has an empty list and writes []. Documents,
        // Reports and Pages are optional and write null when absent.
        v.list("Sections", s.subSections);
        // The same default as in the header. displayTitle() compares the title with "null" to fall
        // back on the name, so all three places have to change together.
        v.text("Title", s.title, QStringLiteral("null"));
        v.text("CLSID", s.cLSID, QStringLiteral("qwerty"));
        v.text("Image", s.image, QStringLiteral("qwerty"));
        v.list("Documents", s.documents);
        v.list("Reports", s.reports);
        v.list("Pages", s.pages);
    }
};

template <>
struct Keys<StructureModel> {
    template <typename V, typename R>
    static void visit(V &v, R &m)
    {
        // Optional, so a reply without the key can be told from one with an empty list.
        v.list("Sections", m.sections);
    }
};

} // namespace

Pages Pages::fromJson(const JsonValue &map) { return readRecord<Pages>(map); }
QJsonObject Pages::toJson() const { return writeRecord(*this); }
Items Items::fromJson(const JsonValue &map) { return readRecord<Items>(map); }
QJsonObject Items::toJson() const { return writeRecord(*this); }
Reports Reports::fromJson(const JsonValue &map) { return readRecord<Reports>(map); }
QJsonObject Reports::toJson() const { return writeRecord(*this); }
Documents Documents::fromJson(const JsonValue &map) { return readRecord<Documents>(map); }
QJsonObject Documents::toJson() const { return writeRecord(*this); }
// Recursive: the "Sections" list inside a section calls this again for each entry, so the depth of
// calls follows the nesting of the input.
Sections Sections::fromJson(const JsonValue &map) { return readRecord<Sections>(map); }
QJsonObject Sections::toJson() const { return writeRecord(*this); }
StructureModel StructureModel::fromJson(const JsonValue &map) { return readRecord<StructureModel>(map); }
QJsonObject StructureModel::toJson() const { return writeRecord(*this); }
