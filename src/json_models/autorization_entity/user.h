#pragma once

#include <QJsonObject>
#include <QString>

class JsonValue;

// The sign-in data of one user. The password is kept in the credential
// store when the record is stored (see stored_records.h).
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
    QJsonObject toJson() const;
};
