/*
 * Reads a section check box through a key table and writes it back with a separate key list. The
 * macro builds fromJson and appendFromJson from the table alone, with no handler for child
 * elements. Each member that has a table row is also written, so a new property should be added in
 * both places to keep this so.
 */
#include "json_models/form_elements/form_section_check_box.h"

#include "json_models/form_elements/element_reader.h"

using namespace element_reader;

namespace {
const Table<FSectionCheckBox> &sectionCheckBoxTable()
{
    using C = FSectionCheckBox;
    // The box falls back to "20" by "20", is visible with "1" and unchecked with "0". Font size
    // and anchors have no fallback text here, while a label's font size falls back to "12".
    // "ReadOnly" stands in the second list and is not bound to a member.
    static const Table<C> table{{
                                    {"Type", nullptr, &C::type, {}},
                                    {"Left", nullptr, &C::left, QStringLiteral("0")},
                                    {"Top", nullptr, &C::top, QStringLiteral("0")},
                                    {"Width", nullptr, &C::width, QStringLiteral("20")},
                                    {"Height", nullptr, &C::height, QStringLiteral("20")},
                                    {"Font-name", nullptr, &C::fontName, {}},
                                    {"Font-size", nullptr, &C::fontSize, {}},
                                    {"Font-style", nullptr, &C::fontStyle, {}},
                                    {"Font-color", nullptr, &C::fontColor, {}},
                                    {"Back-color", nullptr, &C::backColor, {}},
                                    {"Anchors", nullptr, &C::anchors, {}},
                                    {"Enabled", nullptr, &C::enabled, {}},
                                    {"Visible", nullptr, &C::visible, QStringLiteral("1")},
                                    {"Text", nullptr, &C::text, {}},
                                    {"Checked", nullptr, &C::checked, QStringLiteral("0")},
                                    {"Source", nullptr, &C::source, {}},
                                    {"content", nullptr, &C::content, {}},
                                },
                                {"ReadOnly"}};
    return table;
}

} // namespace

LK_PLAIN_RECORD_READERS(FSectionCheckBox, sectionCheckBoxTable)

QJsonObject FSectionCheckBox::toJson() const
{
    // Keys are written as spelled here, not as in the table: visible is read from "Visible" but
    // goes out as "visible", whereas "content" has a small first letter in both. Code that looks
    // up the output has to use these spellings, as QJsonObject keys are case-sensitive.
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
                 {"visible", &visible},
                 {"Text", &text},
                 {"Checked", &checked},
                 {"Source", &source},
                 {"content", &content}});
}
