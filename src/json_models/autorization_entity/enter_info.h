#pragma once

#include <QString>

class JsonValue;

// The reply of the token request.
struct EnterInfo {
    QString status;
    QString veskwebsrv;
    QString licguid;

    // Checks the seven known keys are text when present; keeps three.
    static EnterInfo fromJson(const JsonValue &map);
};
