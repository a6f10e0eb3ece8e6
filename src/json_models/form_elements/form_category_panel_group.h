#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "json_models/form_elements/element_reader.h"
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

    QString type;
    QString caption;
    QString height;
    QString fontSize;
    QString fontStyle;
    QString fontColor;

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

// A group of collapsible category panels (Type "TCategoryPanelGroup").
struct FCategoryPanelGroup final {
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
    QString text; // the entry key, set by the parent
    QString visible;
    QList<FCategoryPanel> categoryPanel;

    static FCategoryPanelGroup fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FCategoryPanelGroup &appendFromJson(QList<FCategoryPanelGroup> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};
