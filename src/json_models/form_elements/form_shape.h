#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class JsonValue;

// A drawn figure (Type "TShape"); its words are parsed where it is drawn.
struct FShape final {
    QString type;
    QString parent;
    QString name;
    QString left;
    QString top;
    QString width;
    QString height;
    QString anchors;
    QString enabled;
    QString visible;
    QString target;
    QString eventHandler;
    QString align;
    QString brushColor;
    QString brushStyle;
    QString penColor;
    QString lineStyle;
    QString widthLine;
    QString shapeType;
    QString onMouseDown;
    QString namePopupMenu;
    QString painting;

    static FShape fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FShape &appendFromJson(QList<FShape> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};
