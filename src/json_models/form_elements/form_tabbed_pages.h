#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "json_models/form_elements/form_tab_page_panel.h"

class JsonValue;

// A set of tab pages (Type "TTabbedPages"); it holds tab pages only.
struct FTabbedPages final {
    QString type;
    QString left;
    QString top;
    QString width;
    QString height; // required
    QString fontName;
    QString fontSize;
    QString fontStyle;
    QString fontColor;
    QString backColor;
    QString anchors;
    QString enabled;
    QString text;
    QString index;
    QString align;
    QString tabs;
    QString visible;
    QList<FTabPagePanel> tabPagePanel;

    static FTabbedPages fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FTabbedPages &appendFromJson(QList<FTabbedPages> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};
