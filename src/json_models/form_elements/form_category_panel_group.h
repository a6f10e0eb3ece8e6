#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "json_models/form_text.h"

#include "json_models/form_elements/record_members.h"
#include "json_models/form_elements/form_button.h"
#include "json_models/form_elements/form_image.h"
#include "json_models/form_elements/form_label.h"
#include "json_models/form_elements/form_memo.h"
#include "json_models/form_elements/form_radio_button.h"
#include "json_models/form_elements/form_section_check_box.h"
#include "json_models/form_elements/form_section_editor.h"
#include "json_models/form_elements/form_section_panel.h"
#include "json_models/form_elements/form_shape.h"

class JsonValue;
struct FGradientPanel;
struct FTabbedPages;
struct FCategoryPanelGroup;

// One collapsible panel (Type "TCategoryPanel") holding elements of twelve
// kinds; it has no position, anchors or visibility of its own.
struct FCategoryPanel final {
    LK_RECORD_SPECIAL_MEMBERS(FCategoryPanel);

    FormText type;
    FormText caption;
    FormText height;
    FormText fontSize;
    FormText fontStyle;
    FormText fontColor;

    QList<FLabel> label;
    QList<FCategoryPanelGroup> categoryPanelGroup;
    QList<FGradientPanel> gradientPanel;
    QList<FButton> button;
    QList<FImage> image;
    QList<FTabbedPages> tabbedPages;
    QList<FSectionCheckBox> sectionCheckBox;
    QList<FSectionEditor> sectionEditor;
    QList<FSectionPanel> sectionPanel;
    QList<FShape> shape;
    QList<FMemo> memo;
    QList<FRadioButton> radioButton;

    static FCategoryPanel fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FCategoryPanel &appendFromJson(QList<FCategoryPanel> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};

Q_DECLARE_TYPEINFO(FCategoryPanel, Q_RELOCATABLE_TYPE);

// A group of collapsible category panels (Type "TCategoryPanelGroup").
struct FCategoryPanelGroup final {
    FormText type;
    FormText left;
    FormText top;
    FormText width;
    FormText height;
    FormText fontName;
    FormText fontSize;
    FormText fontStyle;
    FormText fontColor;
    FormText backColor;
    FormText anchors;
    FormText enabled;
    FormText text; // the entry key, set by the parent
    FormText visible;
    QList<FCategoryPanel> categoryPanel;

    static FCategoryPanelGroup fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FCategoryPanelGroup &appendFromJson(QList<FCategoryPanelGroup> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};

Q_DECLARE_TYPEINFO(FCategoryPanelGroup, Q_RELOCATABLE_TYPE);
