#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class JsonValue;

// A multi-line text (Type "TMemo"), named by its own "Name".
struct FMemo final {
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
    QString align; // from "Alignment"
    QString changed;
    QString visible;
    QString name;
    QString hint;

    static FMemo fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FMemo &appendFromJson(QList<FMemo> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};
