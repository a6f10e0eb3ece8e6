#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "json_models/form_text.h"

class JsonValue;

// A drawn figure (Type "TShape"); its words are parsed where it is drawn.
struct FShape final {
    FormText type;
    FormText parent;
    FormText name;
    FormText left;
    FormText top;
    FormText width;
    FormText height;
    FormText anchors;
    FormText enabled;
    FormText visible;
    FormText target;
    FormText eventHandler;
    FormText align;
    FormText brushColor;
    FormText brushStyle;
    FormText penColor;
    FormText lineStyle;
    FormText widthLine;
    FormText shapeType;
    FormText onMouseDown;
    FormText namePopupMenu;
    FormText painting;

    static FShape fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FShape &appendFromJson(QList<FShape> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};

Q_DECLARE_TYPEINFO(FShape, Q_RELOCATABLE_TYPE);
