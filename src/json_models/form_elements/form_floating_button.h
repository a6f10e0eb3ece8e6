#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class JsonValue;

// Names the program that the section page's "+" button starts.
struct TFloatingButton final {
    QString type;
    QString progID;

    static TFloatingButton fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static TFloatingButton &appendFromJson(QList<TFloatingButton> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};
