/*
 * Declares the record for one tab page: its own texts plus one list for each kind of element it
 * can hold. Pages can nest, since a page holds FTabbedPages and those hold pages again.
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
// Forward declarations break the include cycle: form_tabbed_pages.h includes this header because
// it needs FTabPagePanel.
struct FGradientPanel;
struct FTabbedPages;
struct FCategoryPanelGroup;

// One tab page (Type "TTabPagePanel") holding elements of twelve kinds.
struct FTabPagePanel final {
    // Only declared here, so that code including this header need not see the three incomplete
    // element types when a page is copied or destroyed.
    LK_RECORD_SPECIAL_MEMBERS(FTabPagePanel);

    FormText type;
    FormText title;
    FormText text; // the tab's caption
    FormText index;
    FormText fontSize;
    FormText fontStyle;
    FormText fontColor;
    FormText anchors;
    FormText visible;

    // Elements are sorted by kind, so the order between different kinds isn't kept by these lists.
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

    static FTabPagePanel fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FTabPagePanel &appendFromJson(QList<FTabPagePanel> &list, const JsonValue &obj);
    QJsonObject toJson() const;
};

// Lets QList move pages as raw bytes, which rules out members that point into the record itself.
Q_DECLARE_TYPEINFO(FTabPagePanel, Q_RELOCATABLE_TYPE);
