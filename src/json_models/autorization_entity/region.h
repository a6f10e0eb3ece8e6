#pragma once

#include <QJsonObject>
#include <QString>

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
    QJsonObject toJson() const;
};
