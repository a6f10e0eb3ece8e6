#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "json_models/form_text.h"

class JsonValue;

// A picture (Type "TImage"), also the picture inside a button.
struct FImage final {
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
    FormText image;
    FormText nameText; // the entry key, set by the parent
    FormText stretch;
    FormText visible;
    FormText rCDATA;
    FormText namePopupMenu;
    FormText painting; // from "PaintingPic"

    static FImage fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FImage &appendFromJson(QList<FImage> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};

Q_DECLARE_TYPEINFO(FImage, Q_RELOCATABLE_TYPE);
