/*
 * Turns a JSON object into an FSectionPanel by a table of keys, members and defaults, and dumps
 * the geometry and style part of it again. The readers go through the table, while toJson names
 * its keys separately, so the two lists must be kept in step by hand.
 */
#include "json_models/form_elements/form_section_panel.h"

#include "json_models/form_elements/element_reader.h"

using namespace element_reader;

namespace {
// The table is a function-local static: it is made once, when first asked for, and is never
// changed afterwards.
const Table<FSectionPanel> &sectionPanelTable()
{
    using P = FSectionPanel;
    // The row for editStyle has no key, so its default "address" is what a panel that has been
    // read carries. Left and Top fall back to "0", but Width and Height have no default, so a
    // missing size stays distinguishable from a size of "0". Names in the second list have no
    // member to go to.
    static const Table<P> table{{
                                    {"Type", nullptr, &P::type, {}},
                                    {"Name", nullptr, &P::name, {}},
                                    {"Left", nullptr, &P::left, QStringLiteral("0")},
                                    {"Top", nullptr, &P::top, QStringLiteral("0")},
                                    {"Width", nullptr, &P::width, {}},
                                    {"Height", nullptr, &P::height, {}},
                                    {"Font-name", nullptr, &P::fontName, {}},
                                    {"Font-size", nullptr, &P::fontSize, QStringLiteral("12")},
                                    {"Font-style", nullptr, &P::fontStyle, {}},
                                    {"Font-color", nullptr, &P::fontColor, {}},
                                    {"Back-color", nullptr, &P::backColor, {}},
                                    {"Anchors", nullptr, &P::anchors, {}},
                                    {"Enabled", nullptr, &P::enabled, {}},
                                    {"Visible", nullptr, &P::visible, QStringLiteral("1")},
                                    {nullptr, nullptr, &P::editStyle, QStringLiteral("address")},
                                    {"ReadOnly", nullptr, &P::readOnly, {}},
                                    {"Tag", nullptr, &P::tag, QStringLiteral("0")},
                                    {"EmptyText", nullptr, &P::emptyText, {}},
                                    {"Text", nullptr, &P::text, {}},
                                    {"MobileNotEdit", nullptr, &P::mobileNotEdit, {}},
                                    {"content", nullptr, &P::content, {}},
                                    {"TypeName", nullptr, &P::typeName, {}},
                                    {"Painting", nullptr, &P::painting, {}},
                                },
                                {"Target", "EventHandler", "Align", "BorderStyle", "TabOrder", "CLSID", "Changed",
                                 "Parent", "ShowCaption"}};
    return table;
}

} // namespace

// Ties the table to the record type; a new member needs a row above before these readers can fill
// it.
LK_PLAIN_RECORD_READERS(FSectionPanel, sectionPanelTable)

QJsonObject FSectionPanel::toJson() const
{
    // Text, content, Name and Visible are among the members not written, so an HTML block keeps
    // its frame and colours in the output but loses its body.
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
                 {"Enabled", &enabled}});
}
