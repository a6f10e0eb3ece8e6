#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class JsonValue;

// One cell of a certificate table record.
struct Data {
    QString id;   // "id"
    QString text; // "text"

    static Data fromJson(const JsonValue &v);
    QJsonObject toJson() const;
    bool operator==(const Data &) const = default;
};

// One record: its cells in order; a text cell t stands for {"id": "0", "text": t}, null cells are skipped.
struct Records {
    QString title;    // "Title", held only
    QList<Data> data; // "Data", required

    static Records fromJson(const JsonValue &v);
    QJsonObject toJson() const;
};

// The member "RecordSet" of the certificate table's record reply.
struct RecordSet {
    QStringList attributes; // "Attributes", required, held only
    QList<Records> records; // "Records", required

    static RecordSet fromJson(const JsonValue &v);
    QJsonObject toJson() const;
};
