#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class JsonValue;

// A field editor (Type "TSectionEditor"); its edit style tells the field kind.
struct FSectionEditor final {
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
    QString visible;
    QString text;
    QString editStyle;
    QString typeName;
    QString checked;
    QString objType;
    QString emptyText;
    QString pickList;
    QString mobileNotEdit;
    QString readOnly;
    QString tag;
    QString hint;
    QString onDropDownList;
    QString content; // never read from the object: always ""
    QString painting;

    static FSectionEditor fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FSectionEditor &appendFromJson(QList<FSectionEditor> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};
