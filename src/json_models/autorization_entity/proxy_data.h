#pragma once

#include <QString>

#include <optional>

#include "json_models/json_writer.h"

class JsonValue;

// HTTP proxy settings of the session. The port stays text as typed.
struct ProxyData {
    QString host;
    QString port;
    QString login;
    QString password;
    bool isOn = false;

    static ProxyData fromJson(const JsonValue &map);
    // The members in the order of the fields.
    OrderedJsonObject toJson() const;

    // The port as a number: 0 for "", 1..65535 for a whole number in range,
    // nothing for anything else.
    std::optional<quint16> portNumber() const;
};
