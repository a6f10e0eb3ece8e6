/*
 * Reads "Type" and "ProgID" of a floating button through a small key table and writes back only
 * the type.
 */
#include "json_models/form_elements/form_floating_button.h"

#include "json_models/form_elements/element_reader.h"

using namespace element_reader;

namespace {
// Built on the first call and shared by later ones. "Visible" is listed apart, as the record has
// no member for it.
const Table<TFloatingButton> &floatingButtonTable()
{
    static const Table<TFloatingButton> table{{
                                                  {"Type", nullptr, &TFloatingButton::type, {}},
                                                  {"ProgID", nullptr, &TFloatingButton::progID, {}},
                                              },
                                              {"Visible"}};
    return table;
}

} // namespace

LK_PLAIN_RECORD_READERS(TFloatingButton, floatingButtonTable)

QJsonObject TFloatingButton::toJson() const { return dump({{"Type", &type}}); }
