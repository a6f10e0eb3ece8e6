/*
 * Declares a panel record that keeps its properties as text and its child elements in one list per
 * kind. fromJson returns a new record, while appendFromJson fills one inside an existing list; in
 * both cases nameText has to come from the parent. Panels can hold panels, and also groups whose
 * panels hold gradient panels again, so the record is recursive through its lists.
 */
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
struct FTabbedPages;
// Only declared, because category panels in turn hold lists of FGradientPanel and the two headers
// cannot include each other.
struct FCategoryPanelGroup;

// A panel with a caption, a background and rounded corners (Type
// "TGradientPanel") holding elements of twelve kinds, panels included.
struct FGradientPanel final {
    LK_RECORD_SPECIAL_MEMBERS(FGradientPanel);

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
    FormText frameEdges;
    FormText radius;
    FormText text;
    FormText align; // from "Alignment"
    FormText edges;
    FormText borderWidth;
    FormText clientColor;
    FormText bevelInner;
    FormText bevelOuter;
    FormText gradient;
    FormText changed;
    FormText nameText; // the entry key, set by the parent
    FormText eventHandler;
    FormText visible;
    FormText scrolling;
    FormText shadow;
    // The object's own "Name"; elementName returns nameText in preference to it.
    FormText name;
    FormText namePopupMenu;
    FormText painting;
    FormText horizontalScroll; // "Xscroll"
    FormText verticalScroll;   // "Yscroll"

    QList<FLabel> label;
    QList<FGradientPanel> gradientPanel;
    QList<FCategoryPanelGroup> categoryPanelGroup;
    QList<FTabbedPages> tabbedPages;
    QList<FButton> button;
    QList<FSectionCheckBox> sectionCheckBox;
    QList<FImage> image;
    QList<FSectionEditor> sectionEditor;
    QList<FSectionPanel> sectionPanel;
    QList<FShape> shape;
    QList<FMemo> memo;
    QList<FRadioButton> radioButton;

    static FGradientPanel fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FGradientPanel &appendFromJson(QList<FGradientPanel> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};

// QList may move panels as raw bytes when it grows, so no member may point into its own record.
Q_DECLARE_TYPEINFO(FGradientPanel, Q_RELOCATABLE_TYPE);
