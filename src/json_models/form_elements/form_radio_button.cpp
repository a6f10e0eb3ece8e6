#include "json_models/form_elements/form_radio_button.h"

#include "json_models/form_elements/element_reader.h"

using namespace element_reader;

FRadioButton FRadioButton::fromJson(const JsonValue &obj)
{
    using R = FRadioButton;
    static const Table<R> table{buttonFields<R>({
                                    {"Name", nullptr, &R::name, {}},
                                    {"Checked", nullptr, &R::checked, QStringLiteral("0")},
                                }),
                                {"Parent", "Target", "EventHandler", "ReadOnly", "MobileNotEdit", "WordWrap",
                                 "TabOrder", "Tag"}};
    R rec;
    read(table, obj, rec);
    return rec;
}
