#pragma once

#include <QJsonObject>
#include <QString>

class JsonValue;

// A radio button (Type "TRadioButton"), named by its own "Name".
struct FRadioButton final {
    QString type;
    QString name;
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
    QString rCDATA;
    QString checked;

    static FRadioButton fromJson(const JsonValue &obj);
    QJsonObject toJson() const;
};
