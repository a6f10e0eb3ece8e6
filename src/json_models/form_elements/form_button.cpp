#include "json_models/form_elements/form_button.h"

#include "json_models/form_elements/element_reader.h"

using namespace element_reader;

FButton FButton::fromJson(const JsonValue &obj)
{
    static const Table<FButton> table{buttonFields<FButton>({
                                          {"MobileNotEdit", nullptr, &FButton::mobileNotEdit, QStringLiteral("0")},
                                          {"NamePopupMenu", nullptr, &FButton::namePopupMenu, {}},
                                          {"Painting", nullptr, &FButton::painting, {}},
                                          {"PaintingPic", nullptr, &FButton::paintingPic, {}},
                                          {"Yscroll", nullptr, &FButton::verticalScroll, QStringLiteral("-1")},
                                      }),
                                      {"ReadOnly"}};
    FButton rec;
    // Every entry is examined: text is a property, a "TImage" object a picture.
    read(table, obj, rec, true, [&rec](std::string_view key, const JsonValue &v) {
        if (v.isString())
            return;
        if (v.isObject()) {
            if (v.stringViewAt("Type") == "TImage") {
                rec.image.append(FImage::fromJson(v));
                rec.image.last().nameText = element_reader::text(key);
            }
            return;
        }
        v.fail(QStringLiteral("expected text or an object"));
    });
    return rec;
}
