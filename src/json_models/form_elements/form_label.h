#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class JsonValue;

// A text label (Type "TLabel"); every property is the text the server sent.
struct FLabel final {
    QString alignment;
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
    QString ellipsis;
    QString reference;
    QString autoSize;
    QString wordWrap;
    QString onClick;
    QString content;
    QString visible;
    QString labelName; // the entry key, set by the parent
    QString namePopupMenu;
    QString painting;
    QString tag;

    static FLabel fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FLabel &appendFromJson(QList<FLabel> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};
