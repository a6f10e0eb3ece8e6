#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "json_models/form_text.h"

class JsonValue;

// Names the program that the section page's "+" button starts.
struct TFloatingButton final {
    FormText type;
    FormText progID;

    static TFloatingButton fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static TFloatingButton &appendFromJson(QList<TFloatingButton> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};

Q_DECLARE_TYPEINFO(TFloatingButton, Q_RELOCATABLE_TYPE);
