#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class JsonValue;

// A section panel (Type "TSectionPanel"): an address field or a block of HTML.
struct FSectionPanel final {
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
    QString editStyle; // always "address"
    QString readOnly;
    QString tag;
    QString emptyText;
    QString text;
    QString mobileNotEdit;
    QString content; // from the lower-case "content" only
    QString typeName;
    QString painting;

    static FSectionPanel fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FSectionPanel &appendFromJson(QList<FSectionPanel> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};
