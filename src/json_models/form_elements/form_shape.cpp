/*
 * Reads and writes FShape records. One table drives the reading, giving each member its key and
 * its fallback text, and toJson lists the keys again for output. Values stay as text in both
 * directions, so nothing here checks that a colour, style or number makes sense.
 */
#include "json_models/form_elements/form_shape.h"

#include "json_models/form_elements/element_reader.h"

using namespace element_reader;

namespace {
// Shared by the readers below and made only once, on first use.
const Table<FShape> &shapeTable()
{
    // Unlike the editor and the panel, a shape gets "0" for a missing Width or Height as well as
    // for Left and Top. A shape without these keys thus reads as 0 by 0 at the origin, and as
    // visible.
    static const Table<FShape> table{{
        {"Type", nullptr, &FShape::type, {}},
        {"Parent", nullptr, &FShape::parent, {}},
        {"Name", nullptr, &FShape::name, {}},
        {"Left", nullptr, &FShape::left, QStringLiteral("0")},
        {"Top", nullptr, &FShape::top, QStringLiteral("0")},
        {"Width", nullptr, &FShape::width, QStringLiteral("0")},
        {"Height", nullptr, &FShape::height, QStringLiteral("0")},
        {"Anchors", nullptr, &FShape::anchors, {}},
        {"Enabled", nullptr, &FShape::enabled, {}},
        {"Visible", nullptr, &FShape::visible, QStringLiteral("1")},
        {"Target", nullptr, &FShape::target, {}},
        {"EventHandler", nullptr, &FShape::eventHandler, {}},
        {"Align", nullptr, &FShape::align, {}},
        {"BrushColor", nullptr, &FShape::brushColor, {}},
        {"BrushStyle", nullptr, &FShape::brushStyle, {}},
        {"PenColor", nullptr, &FShape::penColor, {}},
        {"LineStyle", nullptr, &FShape::lineStyle, {}},
        {"WidthLine", nullptr, &FShape::widthLine, QStringLiteral("0")},
        {"ShapeType", nullptr, &FShape::shapeType, {}},
        {"OnMouseDown", nullptr, &FShape::onMouseDown, {}},
        {"NamePopupMenu", nullptr, &FShape::namePopupMenu, {}},
        {"Painting", nullptr, &FShape::painting, {}},
    }};
    return table;
}

} // namespace

// Supplies fromJson and appendFromJson from the table, with no extra step for child elements.
LK_PLAIN_RECORD_READERS(FShape, shapeTable)

QJsonObject FShape::toJson() const
{
    // Nearly the whole record is written; only NamePopupMenu and Painting are left out. The keys
    // must match those of the table for the output to be readable again.
    return dump({{"Type", &type},
                 {"Parent", &parent},
                 {"Name", &name},
                 {"Left", &left},
                 {"Top", &top},
                 {"Width", &width},
                 {"Height", &height},
                 {"Anchors", &anchors},
                 {"Enabled", &enabled},
                 {"Visible", &visible},
                 {"Target", &target},
                 {"EventHandler", &eventHandler},
                 {"Align", &align},
                 {"BrushColor", &brushColor},
                 {"BrushStyle", &brushStyle},
                 {"PenColor", &penColor},
                 {"LineStyle", &lineStyle},
                 {"WidthLine", &widthLine},
                 {"ShapeType", &shapeType},
                 {"OnMouseDown", &onMouseDown}});
}
