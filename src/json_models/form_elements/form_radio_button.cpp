/*
 * Reads a radio button by adding two rows of its own to the rows shared with other buttons;
 * writing is left to the shared toJson.
 */
#include "json_models/form_elements/form_radio_button.h"

#include "json_models/form_elements/element_reader.h"

using namespace element_reader;

namespace {
const Table<FRadioButton> &radioButtonTable()
{
    using R = FRadioButton;
    // A button without "Checked" gets "0"; "Name" has no fallback text.
    static const Table<R> table{buttonFields<R>({
                                    {"Name", nullptr, &R::name, {}},
                                    {"Checked", nullptr, &R::checked, QStringLiteral("0")},
                                }),
                                {"Parent", "Target", "EventHandler", "ReadOnly", "MobileNotEdit", "WordWrap",
                                 "TabOrder", "Tag"}};
    return table;
}

} // namespace

LK_PLAIN_RECORD_READERS(FRadioButton, radioButtonTable)
