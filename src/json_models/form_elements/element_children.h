#pragma once

// Child dispatch shared by the form and the containers that hold elements of
// twelve kinds. Include only from .cpp files: it needs every record complete.

#include "json_models/form_elements/element_reader.h"
#include "json_models/form_elements/form_category_panel_group.h"
#include "json_models/form_elements/form_gradient_panel.h"
#include "json_models/form_elements/form_tabbed_pages.h"

namespace element_reader {

// Builds the child of an accepted "Type" into its list and names it from the
// entry key. A tab page also names section editors and shapes by their entry
// key. Returns false when the type is none of the twelve kinds.
template <class C>
bool addChild(C &c, std::string_view type, std::string_view key, const JsonValue &v, bool namesEditorsAndShapes)
{
    if (type == "TLabel") {
        c.label.append(FLabel::fromJson(v));
        c.label.last().labelName = text(key);
    } else if (type == "TButton") {
        c.button.append(FButton::fromJson(v));
        c.button.last().nameText = text(key);
    } else if (type == "TImage") {
        c.image.append(FImage::fromJson(v));
        c.image.last().nameText = text(key);
    } else if (type == "TSectionEditor") {
        c.sectionEditor.append(FSectionEditor::fromJson(v));
        if (namesEditorsAndShapes)
            c.sectionEditor.last().name = text(key);
    } else if (type == "TSectionCheckBox") {
        c.sectionCheckBox.append(FSectionCheckBox::fromJson(v));
        c.sectionCheckBox.last().nameText = text(key);
    } else if (type == "TGradientPanel") {
        c.gradientPanel.append(FGradientPanel::fromJson(v));
        c.gradientPanel.last().nameText = text(key);
    } else if (type == "TShape") {
        c.shape.append(FShape::fromJson(v));
        if (namesEditorsAndShapes)
            c.shape.last().name = text(key);
    } else if (type == "TSectionPanel") {
        c.sectionPanel.append(FSectionPanel::fromJson(v));
    } else if (type == "TMemo") {
        c.memo.append(FMemo::fromJson(v));
    } else if (type == "TRadioButton") {
        c.radioButton.append(FRadioButton::fromJson(v));
    } else if (type == "TTabbedPages") {
        c.tabbedPages.append(FTabbedPages::fromJson(v));
    } else if (type == "TCategoryPanelGroup") {
        c.categoryPanelGroup.append(FCategoryPanelGroup::fromJson(v));
        c.categoryPanelGroup.last().text = text(key);
    } else {
        return false;
    }
    return true;
}

// Entries of a container of twelve kinds that its table does not name: text
// (and, where allowed, a whole number) is a property, an object a child
// candidate, anything else fails the document.
template <class C>
auto childEntries(C &c, bool wholeNumbersAllowed, bool namesEditorsAndShapes)
{
    return [&c, wholeNumbersAllowed, namesEditorsAndShapes](std::string_view key, const JsonValue &v) {
        if (v.isString() || (wholeNumbersAllowed && v.isInt()))
            return;
        if (v.isObject()) {
            addChild(c, v.stringViewAt("Type"), key, v, namesEditorsAndShapes);
            return;
        }
        v.fail(wholeNumbersAllowed ? QStringLiteral("expected text, a whole number or an object")
                                   : QStringLiteral("expected text or an object"));
    };
}

} // namespace element_reader
