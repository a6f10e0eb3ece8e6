#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "json_models/json_writer.h"

class JsonValue;

// One own server: the name the user gave it and its address without a scheme.
struct VornaRegion {
    QString name;
    QString host;

    // Both keys are required text.
    static VornaRegion fromJson(const JsonValue &map);
    // The members in the order of the fields.
    OrderedJsonObject toJson() const;

    // The JSON text of an array of entries, in list order, and back; decode
    // gives nothing for a text that is not such an array.
    static QString encode(const QList<VornaRegion> &list);
    static std::optional<QList<VornaRegion>> decode(const QString &text);
};
