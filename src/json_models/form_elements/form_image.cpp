/*
 * Reads an image record through one key table and writes it with a separate key list. The macro
 * builds fromJson and appendFromJson from the table alone, with no handler for child elements. A
 * new property needs a table row to be read and an entry in toJson to be written.
 */
#include "json_models/form_elements/form_image.h"

#include "json_models/form_elements/element_reader.h"

using namespace element_reader;

namespace {
const Table<FImage> &imageTable()
{
    // Where the second column is set, it spells the same key with a small first letter, as
    // "rCDATA" for "RCDATA"; nullptr means there is no second spelling. Width and height have no
    // fallback text, unlike left and top.
    static const Table<FImage> table{{
        {"Type", "type", &FImage::type, {}},
        {"Left", "left", &FImage::left, QStringLiteral("0")},
        {"Top", "top", &FImage::top, QStringLiteral("0")},
        {"Width", "width", &FImage::width, {}},
        {"Height", "height", &FImage::height, {}},
        {"Font-name", "font-name", &FImage::fontName, {}},
        {"Font-size", "font-size", &FImage::fontSize, QStringLiteral("12")},
        {"Font-style", "font-style", &FImage::fontStyle, {}},
        {"Font-color", "font-color", &FImage::fontColor, {}},
        {"Back-color", "back-color", &FImage::backColor, {}},
        {"Anchors", "anchors", &FImage::anchors, {}},
        {"Enabled", "enabled", &FImage::enabled, {}},
        {"Image", "image", &FImage::image, {}},
        {"Stretch", "stretch", &FImage::stretch, {}},
        {"Visible", nullptr, &FImage::visible, QStringLiteral("1")},
        {"RCDATA", "rCDATA", &FImage::rCDATA, {}},
        {"NamePopupMenu", nullptr, &FImage::namePopupMenu, {}},
        {"PaintingPic", nullptr, &FImage::painting, {}},
    }};
    return table;
}

} // namespace

LK_PLAIN_RECORD_READERS(FImage, imageTable)

QJsonObject FImage::toJson() const
{
    // visible, nameText, namePopupMenu and painting are not written.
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
                 {"Image", &image},
                 {"Stretch", &stretch},
                 {"RCDATA", &rCDATA}});
}
