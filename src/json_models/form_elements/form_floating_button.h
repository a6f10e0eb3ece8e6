#pragma once

#include <QJsonObject>
#include <QString>

class JsonValue;

// Names the program that the section page's "+" button starts.
struct TFloatingButton final {
    QString type;
    QString progID;

    static TFloatingButton fromJson(const JsonValue &obj);
    QJsonObject toJson() const;
};
