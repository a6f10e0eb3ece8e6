/*
 * Reads a record set from JSON into nested plain records and writes them back. Each level first
 * checks that it was given an object, then passes the entries of its list to the level below. A
 * value of the wrong kind is reported through fail() on that value, yet a record is still
 * returned, perhaps only partly filled, so the result alone does not show that reading failed.
 */
#include "json_models/document_title_model.h"

#include <QJsonArray>

#include "json_models/json_reader.h"

namespace {
bool requireList(const JsonValue &list)
{
    if (list.isArray())
        return true;
    list.fail(list.isMissing() ? QStringLiteral("required list is missing") : QStringLiteral("expected a list"));
    return false;
}
} // namespace

Data Data::fromJson(const JsonValue &v)
{
    Data cell;
    if (!v.isObject()) {
        v.fail(QStringLiteral("expected an object"));
        return cell;
    }
    cell.id = v.text("id");
    cell.text = v.text("text");
    return cell;
}

QJsonObject Data::toJson() const { return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("text"), text}}; }

Records Records::fromJson(const JsonValue &v)
{
    Records record;
    if (!v.isObject()) {
        v.fail(QStringLiteral("expected an object"));
        return record;
    }
    record.title = v.text("Title");
    const JsonValue data = v["Data"];
    // The title read above is kept even when the list cannot be used.
    if (!requireList(data))
        return record;
    data.forEachElement([&record](const JsonValue &entry) {
        // A null leaves no gap: "a", null, "b" gives two cells, with "b" at index 1.
        if (entry.isNull())
            return;
        if (entry.isObject()) {
            record.data.append(Data::fromJson(entry));
        } else if (entry.isString()) {
            record.data.append(Data{QStringLiteral("0"), entry.string()});
        } else {
            entry.fail(QStringLiteral("expected an object or text"));
        }
    });
    return record;
}

// A cell that came as plain text is written as an object with id "0", so the output can differ
// from the input.
QJsonObject Records::toJson() const
{
    QJsonArray cells;
    for (const Data &d : data)
        cells.append(d.toJson());
    return QJsonObject{{QStringLiteral("Title"), title}, {QStringLiteral("Data"), cells}};
}

RecordSet RecordSet::fromJson(const JsonValue &v)
{
    RecordSet set;
    if (!v.isObject()) {
        v.fail(QStringLiteral("expected an object"));
        return set;
    }
    const JsonValue attributes = v["Attributes"];
    // The two lists are checked independently, so a bad "Attributes" does not stop "Records" from
    // being read and reporting its own failures.
    if (requireList(attributes)) {
        attributes.forEachElement([&set](const JsonValue &a) {
            if (a.isString())
                set.attributes.append(a.string());
            else
                a.fail(QStringLiteral("expected text"));
        });
    }
    const JsonValue records = v["Records"];
    if (requireList(records))
        records.forEachElement([&set](const JsonValue &r) { set.records.append(Records::fromJson(r)); });
    return set;
}

QJsonObject RecordSet::toJson() const
{
    QJsonArray records;
    for (const Records &r : this->records)
        records.append(r.toJson());
    return QJsonObject{{QStringLiteral("Attributes"), QJsonArray::fromStringList(attributes)},
                       {QStringLiteral("Records"), records}};
}
