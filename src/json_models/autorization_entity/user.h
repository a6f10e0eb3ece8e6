#pragma once

#include <QString>

#include "json_models/json_writer.h"

class JsonValue;

// The sign-in data of one user. The password is kept in the credential
// store when the record is stored (see models/stored_records.h).
struct User {
    QString login;
    QString password;
    QString url;
    QString veskWebSrv;
    QString serverName;
    QString gosuslugi = QStringLiteral("0");
    QString version;
    QString configName;
    QString workplace;

    static User fromJson(const JsonValue &map);
    // The members in the order of the fields.
    OrderedJsonObject toJson() const;
};
