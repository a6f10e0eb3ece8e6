#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "json_models/form_text.h"

class JsonValue;

// A multi-line text (Type "TMemo"), named by its own "Name".
struct FMemo final {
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
    FormText text;
    FormText align; // from "Alignment"
    FormText changed;
    FormText visible;
    FormText name;
    FormText hint;

    static FMemo fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FMemo &appendFromJson(QList<FMemo> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};

Q_DECLARE_TYPEINFO(FMemo, Q_RELOCATABLE_TYPE);
