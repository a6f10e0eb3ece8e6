/*
 * Maps a JSON object to an FSectionEditor through one table and writes part of the record back.
 * Each table row ties a key to a member and gives the text that stands in when the object has no
 * such key, and the reader functions work from those rows. toJson keeps its own list of keys, so
 * renaming a key means changing both places.
 */
#include "json_models/form_elements/form_section_editor.h"

#include "json_models/form_elements/element_reader.h"

using namespace element_reader;

namespace {
// Built on the first call and shared from then on, so callers get a reference to the same constant
// rows.
const Table<FSectionEditor> &sectionEditorTable()
{
    using E = FSectionEditor;
    // Text is the only row with a second name, the lower-case "text". The row for content has no
    // name at all, so no input can fill it. Enabled falls back to "0" here, while FSectionPanel
    // gives it no default. The closing list holds names that have no member in the record, such as
    // Module and TabOrder.
    static const Table<E> table{{
                                    {"Type", nullptr, &E::type, {}},
                                    {"Name", nullptr, &E::name, {}},
                                    {"Left", nullptr, &E::left, QStringLiteral("0")},
                                    {"Top", nullptr, &E::top, QStringLiteral("0")},
                                    {"Width", nullptr, &E::width, {}},
                                    {"Height", nullptr, &E::height, {}},
                                    {"Font-name", nullptr, &E::fontName, {}},
                                    {"Font-size", nullptr, &E::fontSize, QStringLiteral("12")},
                                    {"Font-style", nullptr, &E::fontStyle, {}},
                                    {"Font-color", nullptr, &E::fontColor, {}},
                                    {"Back-color", nullptr, &E::backColor, {}},
                                    {"Anchors", nullptr, &E::anchors, {}},
                                    {"Enabled", nullptr, &E::enabled, QStringLiteral("0")},
                                    {"Visible", nullptr, &E::visible, QStringLiteral("1")},
                                    {"Text", "text", &E::text, {}},
                                    {"EditStyle", nullptr, &E::editStyle, {}},
                                    {"TypeName", nullptr, &E::typeName, {}},
                                    {"Checked", nullptr, &E::checked, {}},
                                    {"ObjType", nullptr, &E::objType, {}},
                                    {"EmptyText", nullptr, &E::emptyText, {}},
                                    {"PickList", nullptr, &E::pickList, {}},
                                    {"MobileNotEdit", nullptr, &E::mobileNotEdit, {}},
                                    {"ReadOnly", nullptr, &E::readOnly, QStringLiteral("0")},
                                    {"Tag", nullptr, &E::tag, QStringLiteral("0")},
                                    {"Hint", nullptr, &E::hint, {}},
                                    {"OnDropDownList", nullptr, &E::onDropDownList, {}},
                                    {nullptr, nullptr, &E::content, {}},
                                    {"Painting", nullptr, &E::painting, {}},
                                },
                                {"Target", "EventHandler", "Align", "BorderStyle", "Module", "AutoSize", "Source",
                                 "TabOrder", "ShowHint", "OnEditButtonClick", "OnCloseUpList", "OnChange"}};
    return table;
}

} // namespace

// Both reader functions declared in the header come from this line, so they share the table above.
LK_PLAIN_RECORD_READERS(FSectionEditor, sectionEditorTable)

QJsonObject FSectionEditor::toJson() const
{
    // Only part of the record goes out: Name, Visible, EditStyle, ReadOnly and others are left
    // behind. A hidden editor with Visible "0" that is written and read back therefore returns
    // with the default "1".
    return dump({{"Type", &type},
                 {"Left", &left},
                 {"Top", &top},
                 {"Width", &width},
                 {"Height", &height},
                 {"Font-name", &fontName},
                 {"Font-size", &fontSize},
                 {"Font-style", &fontStyle},
                 {"Font-color", &fontColor},
                 {"Back-color", &backColor},
                 {"Anchors", &anchors},
                 {"Enabled", &enabled},
                 {"Text", &text}});
}
