#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "json_models/form_text.h"

class JsonValue;

// A text label (Type "TLabel"); every property is the text the server sent.
struct FLabel final {
    FormText alignment;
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
    FormText ellipsis;
    FormText reference;
    FormText autoSize;
    FormText wordWrap;
    FormText onClick;
    FormText content;
    FormText visible;
    FormText labelName; // the entry key, set by the parent
    FormText namePopupMenu;
    FormText painting;
    FormText tag;

    static FLabel fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FLabel &appendFromJson(QList<FLabel> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};

Q_DECLARE_TYPEINFO(FLabel, Q_RELOCATABLE_TYPE);
