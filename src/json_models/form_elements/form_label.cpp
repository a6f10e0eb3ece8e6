/*
 * Maps a label's JSON properties to text members and back, with a table for reading and a shorter
 * key list for writing. The macro builds both readers from the table, with no handler for child
 * elements. labelName is in neither list, since it is the key under which the parent holds the
 * label.
 */
#include "json_models/form_elements/form_label.h"

#include "json_models/form_elements/element_reader.h"

using namespace element_reader;

namespace {
const Table<FLabel> &labelTable()
{
    // A label without a size gets "100" by "20", and font size falls back to "12". Six rows, among
    // them "Ellipsis" and "Tag", have nullptr in the second column and so a single spelling.
    static const Table<FLabel> table{{
        {"Alignment", nullptr, &FLabel::alignment, {}},
        {"Type", "type", &FLabel::type, {}},
        {"Left", "left", &FLabel::left, QStringLiteral("0")},
        {"Top", "top", &FLabel::top, QStringLiteral("0")},
        {"Width", "width", &FLabel::width, QStringLiteral("100")},
        {"Height", "height", &FLabel::height, QStringLiteral("20")},
        {"Font-name", "font-name", &FLabel::fontName, {}},
        {"Font-size", "font-size", &FLabel::fontSize, QStringLiteral("12")},
        {"Font-style", "font-style", &FLabel::fontStyle, {}},
        {"Font-color", "font-color", &FLabel::fontColor, {}},
        {"Back-color", "back-color", &FLabel::backColor, {}},
        {"Anchors", "anchors", &FLabel::anchors, {}},
        {"Enabled", "enabled", &FLabel::enabled, {}},
        {"Text", "text", &FLabel::text, {}},
        {"Ellipsis", nullptr, &FLabel::ellipsis, QStringLiteral("0")},
        {"Reference", "reference", &FLabel::reference, {}},
        {"AutoSize", "autoSize", &FLabel::autoSize, {}},
        {"WordWrap", "wordWrap", &FLabel::wordWrap, {}},
        {"OnClick", "onClick", &FLabel::onClick, {}},
        {"Content", "content", &FLabel::content, {}},
        {"Visible", nullptr, &FLabel::visible, QStringLiteral("1")},
        {"NamePopupMenu", nullptr, &FLabel::namePopupMenu, {}},
        {"Painting", nullptr, &FLabel::painting, {}},
        {"Tag", nullptr, &FLabel::tag, QStringLiteral("0")},
    }};
    return table;
}

} // namespace

LK_PLAIN_RECORD_READERS(FLabel, labelTable)

QJsonObject FLabel::toJson() const
{
    // alignment, ellipsis, visible, namePopupMenu, painting and tag are read but not written.
    // content goes out under the small-letter key, which the table lists as its second spelling.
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
                 {"Text", &text},
                 {"Reference", &reference},
                 {"AutoSize", &autoSize},
                 {"WordWrap", &wordWrap},
                 {"OnClick", &onClick},
                 {"content", &content}});
}
