#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class JsonValue;

// A picture (Type "TImage"), also the picture inside a button.
struct FImage final {
    QString type;
    QString left;
    QString top;
    QString width;
    QString height;
    QString fontName;
    QString fontSize;
    QString fontStyle;
    QString fontColor;
    QString backColor;
    QString anchors;
    QString enabled;
    QString image;
    QString nameText; // the entry key, set by the parent
    QString stretch;
    QString visible;
    QString rCDATA;
    QString namePopupMenu;
    QString painting; // from "PaintingPic"

    static FImage fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FImage &appendFromJson(QList<FImage> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};
