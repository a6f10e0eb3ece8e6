/*
 * Reads a push button: a key table fills its text fields, and a callback handles the entries that
 * the table does not name. The macro at the end turns both into fromJson and appendFromJson.
 */
#include "json_models/form_elements/form_button.h"

#include "json_models/form_elements/element_reader.h"

using namespace element_reader;

namespace {
const Table<FButton> &buttonTable()
{
    // "ReadOnly" is listed to be dropped: its text is ignored, but a value of another kind under
    // it fails the document.
    static const Table<FButton> table{buttonFields<FButton>({
                                          {"MobileNotEdit", nullptr, &FButton::mobileNotEdit, QStringLiteral("0")},
                                          {"NamePopupMenu", nullptr, &FButton::namePopupMenu, {}},
                                          {"Painting", nullptr, &FButton::painting, {}},
                                          {"PaintingPic", nullptr, &FButton::paintingPic, {}},
                                          {"Yscroll", nullptr, &FButton::verticalScroll, QStringLiteral("-1")},
                                      }),
                                      {"ReadOnly"}};
    return table;
}

void readButton(const JsonValue &obj, FButton &rec)
{
    // Every entry is examined: text is a property, a "TImage" object a picture.
    read(buttonTable(), obj, rec, true, [&rec](std::string_view key, const JsonValue &v) {
        if (v.isString())
            return;
        if (v.isObject()) {
            // An object of another type is skipped without a failure.
            if (v.stringViewAt("Type") == "TImage") {
                FImage::appendFromJson(rec.image, v).nameText = element_reader::text(v.utf8Texts(), key);
            }
            return;
        }
        // Null, numbers, booleans and arrays under unnamed keys end up here.
        v.fail(QStringLiteral("expected text or an object"));
    });
}
} // namespace

LK_RECORD_READERS(FButton, buttonTable, readButton)
