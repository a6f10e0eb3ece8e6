#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "json_models/form_text.h"

#include "json_models/form_elements/form_tab_page_panel.h"

class JsonValue;

// A set of tab pages (Type "TTabbedPages"); it holds tab pages only.
struct FTabbedPages final {
    FormText type;
    FormText left;
    FormText top;
    FormText width;
    FormText height; // required
    FormText fontName;
    FormText fontSize;
    FormText fontStyle;
    FormText fontColor;
    FormText backColor;
    FormText anchors;
    FormText enabled;
    FormText text;
    FormText index;
    FormText align;
    FormText tabs;
    FormText visible;
    QList<FTabPagePanel> tabPagePanel;

    static FTabbedPages fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FTabbedPages &appendFromJson(QList<FTabbedPages> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};

Q_DECLARE_TYPEINFO(FTabbedPages, Q_RELOCATABLE_TYPE);
