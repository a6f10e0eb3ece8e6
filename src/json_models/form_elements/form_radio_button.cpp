#include "json_models/form_elements/form_radio_button.h"

#include "json_models/form_elements/element_reader.h"

using namespace element_reader;

FRadioButton FRadioButton::fromJson(const JsonValue &obj)
{
    using R = FRadioButton;
    static const Table<R> table{{
                                    {"Type", nullptr, &R::type, {}},
                                    {"Name", nullptr, &R::name, {}},
                                    {"Left", nullptr, &R::left, QStringLiteral("0")},
                                    {"Top", nullptr, &R::top, QStringLiteral("0")},
                                    {"Width", nullptr, &R::width, {}},
                                    {"Height", nullptr, &R::height, {}},
                                    {"Font-name", nullptr, &R::fontName, {}},
                                    {"Font-size", nullptr, &R::fontSize, QStringLiteral("12")},
                                    {"Font-style", nullptr, &R::fontStyle, {}},
                                    {"Font-color", nullptr, &R::fontColor, {}},
                                    {"Back-color", nullptr, &R::backColor, {}},
                                    {"Anchors", nullptr, &R::anchors, {}},
                                    {"Enabled", nullptr, &R::enabled, {}},
                                    {"Text", "text", &R::text, {}},
                                    {"ImageIndex", nullptr, &R::imageIndex, {}},
                                    {"DrawFrame", nullptr, &R::drawFrame, QStringLiteral("0")},
                                    {"OnClick", nullptr, &R::onClick, {}},
                                    {"Visible", nullptr, &R::visible, QStringLiteral("1")},
                                    {"RCDATA", "rCDATA", &R::rCDATA, {}},
                                    {"Checked", nullptr, &R::checked, QStringLiteral("0")},
                                },
                                {"Parent", "Target", "EventHandler", "ReadOnly", "MobileNotEdit", "WordWrap",
                                 "TabOrder", "Tag"}};
    R rec;
    read(table, obj, rec);
    return rec;
}

QJsonObject FRadioButton::toJson() const
{
    return dump({{"Type", &type},          {"Left", &left},             {"Top", &top},
                 {"Width", &width},        {"Height", &height},         {"Font-name", &fontName},
                 {"Font-size", &fontSize}, {"Font-style", &fontStyle},  {"Font-color", &fontColor},
                 {"Back-color", &backColor}, {"Anchors", &anchors},     {"Enabled", &enabled},
                 {"Text", &text},          {"ImageIndex", &imageIndex}, {"DrawFrame", &drawFrame},
                 {"OnClick", &onClick},    {"RCDATA", &rCDATA}});
}
