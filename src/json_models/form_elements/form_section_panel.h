#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "json_models/form_text.h"

class JsonValue;

// A section panel (Type "TSectionPanel"): an address field or a block of HTML.
struct FSectionPanel final {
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
    FormText editStyle; // always "address"
    FormText readOnly;
    FormText tag;
    FormText emptyText;
    FormText text;
    FormText mobileNotEdit;
    FormText content; // from the lower-case "content" only
    FormText typeName;
    FormText painting;

    static FSectionPanel fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FSectionPanel &appendFromJson(QList<FSectionPanel> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};

Q_DECLARE_TYPEINFO(FSectionPanel, Q_RELOCATABLE_TYPE);
