#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "json_models/form_text.h"

class JsonValue;

// A check box (Type "TSectionCheckBox"), named by its entry key.
struct FSectionCheckBox final {
    FormText type;
    FormText left;
    FormText top;
    FormText width;
    FormText height;
    FormText fontName;
    FormText fontSize;
    FormText fontStyle;
    FormText fontColor;
    FormText backColor;
    FormText anchors;
    FormText enabled;
    FormText visible;
    FormText text;
    FormText checked;
    FormText source;
    FormText content;
    FormText nameText; // the entry key, set by the parent

    static FSectionCheckBox fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FSectionCheckBox &appendFromJson(QList<FSectionCheckBox> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};

Q_DECLARE_TYPEINFO(FSectionCheckBox, Q_RELOCATABLE_TYPE);
