#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class JsonValue;

// A check box (Type "TSectionCheckBox"), named by its entry key.
struct FSectionCheckBox final {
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
    QString visible;
    QString text;
    QString checked;
    QString source;
    QString content;
    QString nameText; // the entry key, set by the parent

    static FSectionCheckBox fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FSectionCheckBox &appendFromJson(QList<FSectionCheckBox> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};
