#include "json_models/form_elements/form_button.h"

#include "json_models/form_elements/element_reader.h"

using namespace element_reader;

FButton FButton::fromJson(const JsonValue &obj)
{
    static const Table<FButton> table{{
                                          {"Type", nullptr, &FButton::type, {}},
                                          {"Left", nullptr, &FButton::left, QStringLiteral("0")},
                                          {"Top", nullptr, &FButton::top, QStringLiteral("0")},
                                          {"Width", nullptr, &FButton::width, {}},
                                          {"Height", nullptr, &FButton::height, {}},
                                          {"Font-name", nullptr, &FButton::fontName, {}},
                                          {"Font-size", nullptr, &FButton::fontSize, QStringLiteral("12")},
                                          {"Font-style", nullptr, &FButton::fontStyle, {}},
                                          {"Font-color", nullptr, &FButton::fontColor, {}},
                                          {"Back-color", nullptr, &FButton::backColor, {}},
                                          {"Anchors", nullptr, &FButton::anchors, {}},
                                          {"Enabled", nullptr, &FButton::enabled, {}},
                                          {"Text", "text", &FButton::text, {}},
                                          {"ImageIndex", nullptr, &FButton::imageIndex, {}},
                                          {"DrawFrame", nullptr, &FButton::drawFrame, QStringLiteral("0")},
                                          {"OnClick", nullptr, &FButton::onClick, {}},
                                          {"Visible", nullptr, &FButton::visible, QStringLiteral("1")},
                                          {"RCDATA", "rCDATA", &FButton::rCDATA, {}},
                                          {"MobileNotEdit", nullptr, &FButton::mobileNotEdit, QStringLiteral("0")},
                                          {"NamePopupMenu", nullptr, &FButton::namePopupMenu, {}},
                                          {"Painting", nullptr, &FButton::painting, {}},
                                          {"PaintingPic", nullptr, &FButton::paintingPic, {}},
                                          {"Yscroll", nullptr, &FButton::verticalScroll, QStringLiteral("-1")},
                                      },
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

QJsonObject FButton::toJson() const
{
    return dump({{"Type", &type},           {"Left", &left},              {"Top", &top},
                 {"Width", &width},         {"Height", &height},          {"Font-name", &fontName},
                 {"Font-size", &fontSize},  {"Font-style", &fontStyle},   {"Font-color", &fontColor},
                 {"Back-color", &backColor}, {"Anchors", &anchors},       {"Enabled", &enabled},
                 {"Text", &text},           {"ImageIndex", &imageIndex},  {"DrawFrame", &drawFrame},
                 {"OnClick", &onClick},     {"RCDATA", &rCDATA}});
}
