#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class JsonValue;

// One entry of a parameter's "Values".
struct DialogValues {
    QString id = QStringLiteral("0");
    QString text;

    // "id" ("0" when missing), "text" required.
    static DialogValues fromJson(const JsonValue &v);
    QJsonObject toJson() const;
    bool operator==(const DialogValues &) const = default;
};

// One parameter of a parameter dialog.
struct DialogItems {
    QString iD;
    QString name;
    QString shortName;
    QString level = QStringLiteral("0");
    QString editStyle = QStringLiteral("0");
    QString objRef;
    QString value;
    QString options = QStringLiteral("0");
    QString checkState;
    QString onEdit;
    QString onChange;
    // "Values" is an object: its members in order, their names ignored; a text
    // member stands for {"id": "0", "text": t}.
    QList<DialogValues> values;

    static DialogItems fromJson(const JsonValue &v);
    // Every key but "Values".
    QJsonObject toJson() const;
};

// The reply of the parameter dialog request.
struct DialogParamsModel {
    QString path;             // required
    QString caption;          // "" when missing
    QString nextID;           // required
    QString version;          // required
    QList<DialogItems> items; // "Items", a required array of objects

    static DialogParamsModel fromJson(const JsonValue &v);
    QJsonObject toJson() const;
};
