#pragma once

#include <QString>

#include "json_models/json_writer.h"

class JsonValue;

// One entry of the downloaded region list.
struct Region {
    QString name;
    QString host;
    QString hidden = QStringLiteral("0");
    QString gosuslugi = QStringLiteral("0");
    QString version;
    QString os_block;
    QString vorna;

    // Reads every key as text; a value of another kind fails the document.
    static Region fromJson(const JsonValue &map);
    // The members in the order of the fields.
    OrderedJsonObject toJson() const;
};
