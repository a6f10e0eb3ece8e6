#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "json_models/form_elements/form_image.h"

class JsonValue;

// A push button (Type "TButton") with its pictures.
struct FButton final {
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
    QString text;
    QString imageIndex;
    QString drawFrame;
    QString onClick;
    QString visible;
    QString nameText;  // the entry key, set by the parent
    QString rCDATA;
    QString mobileNotEdit;
    QString namePopupMenu;
    QString painting;
    QString paintingPic;
    QString verticalScroll;
    QList<FImage> image;

    static FButton fromJson(const JsonValue &obj);
    QJsonObject toJson() const;
};
