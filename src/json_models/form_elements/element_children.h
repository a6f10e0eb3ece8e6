#pragma once

// Child dispatch shared by the form and the containers that hold elements of
// twelve kinds. Include only from .cpp files: it needs every record complete.

#include "json_models/form_elements/element_reader.h"
#include "json_models/form_elements/form_category_panel_group.h"
#include "json_models/form_elements/form_gradient_panel.h"
#include "json_models/form_elements/form_tabbed_pages.h"

namespace element_reader {

// Builds one record at the end of its list. Kept out of line so that the
// dispatch below stays small in the recursion.
template <class T>
Q_NEVER_INLINE T &appendRecord(QList<T> &list, const JsonValue &v)
{
    return T::appendFromJson(list, v);
}

// Builds the child of an accepted "Type" into its list and names it from the
// entry key. A tab page also names section editors and shapes by their entry
// key. Returns false when the type is none of the twelve kinds.
template <class C>
bool addChild(C &c, std::string_view type, std::string_view key, const JsonValue &v, bool namesEditorsAndShapes)
{
    if (type == "TLabel") {
        auto &e = appendRecord(c.label, v);
        e.labelName = text(v.utf8Texts(), key);
    } else if (type == "TButton") {
        auto &e = appendRecord(c.button, v);
        e.nameText = text(v.utf8Texts(), key);
    } else if (type == "TImage") {
        auto &e = appendRecord(c.image, v);
        e.nameText = text(v.utf8Texts(), key);
    } else if (type == "TSectionEditor") {
        auto &e = appendRecord(c.sectionEditor, v);
        if (namesEditorsAndShapes)
            e.name = text(v.utf8Texts(), key);
    } else if (type == "TSectionCheckBox") {
        auto &e = appendRecord(c.sectionCheckBox, v);
        e.nameText = text(v.utf8Texts(), key);
    } else if (type == "TGradientPanel") {
        auto &e = appendRecord(c.gradientPanel, v);
        e.nameText = text(v.utf8Texts(), key);
    } else if (type == "TShape") {
        auto &e = appendRecord(c.shape, v);
        if (namesEditorsAndShapes)
            e.name = text(v.utf8Texts(), key);
    } else if (type == "TSectionPanel") {
        appendRecord(c.sectionPanel, v);
    } else if (type == "TMemo") {
        appendRecord(c.memo, v);
    } else if (type == "TRadioButton") {
        appendRecord(c.radioButton, v);
    } else if (type == "TTabbedPages") {
        appendRecord(c.tabbedPages, v);
    } else if (type == "TCategoryPanelGroup") {
        auto &e = appendRecord(c.categoryPanelGroup, v);
        e.text = text(v.utf8Texts(), key);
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
            const NestingGuard guard(v);
            if (guard.ok())
                addChild(c, v.stringViewAt("Type"), key, v, namesEditorsAndShapes);
            return;
        }
        v.fail(wholeNumbersAllowed ? QStringLiteral("expected text, a whole number or an object")
                                   : QStringLiteral("expected text or an object"));
    };
}

} // namespace element_reader
