#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "json_models/form_text.h"

class JsonValue;

// A field editor (Type "TSectionEditor"); its edit style tells the field kind.
struct FSectionEditor final {
    FormText type;
    FormText name;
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
    FormText editStyle;
    FormText typeName;
    FormText checked;
    FormText objType;
    FormText emptyText;
    FormText pickList;
    FormText mobileNotEdit;
    FormText readOnly;
    FormText tag;
    FormText hint;
    FormText onDropDownList;
    FormText content; // never read from the object: always ""
    FormText painting;

    static FSectionEditor fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FSectionEditor &appendFromJson(QList<FSectionEditor> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};

Q_DECLARE_TYPEINFO(FSectionEditor, Q_RELOCATABLE_TYPE);
