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
struct FTabbedPages;
struct FCategoryPanelGroup;

// A panel with a caption, a background and rounded corners (Type
// "TGradientPanel") holding elements of twelve kinds, panels included.
struct FGradientPanel final {
    LK_RECORD_SPECIAL_MEMBERS(FGradientPanel);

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
    QString frameEdges;
    QString radius;
    QString text;
    QString align; // from "Alignment"
    QString edges;
    QString borderWidth;
    QString clientColor;
    QString bevelInner;
    QString bevelOuter;
    QString gradient;
    QString changed;
    QString nameText; // the entry key, set by the parent
    QString eventHandler;
    QString visible;
    QString scrolling;
    QString shadow;
    QString name;
    QString namePopupMenu;
    QString painting;
    QString horizontalScroll; // "Xscroll"
    QString verticalScroll;   // "Yscroll"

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
