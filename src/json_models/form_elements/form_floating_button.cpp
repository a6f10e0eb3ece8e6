#include "json_models/form_elements/form_floating_button.h"

#include "json_models/form_elements/element_reader.h"

using namespace element_reader;

TFloatingButton TFloatingButton::fromJson(const JsonValue &obj)
{
    static const Table<TFloatingButton> table{{
                                                  {"Type", nullptr, &TFloatingButton::type, {}},
                                                  {"ProgID", nullptr, &TFloatingButton::progID, {}},
                                              },
                                              {"Visible"}};
    TFloatingButton rec;
    read(table, obj, rec);
    return rec;
}

QJsonObject TFloatingButton::toJson() const { return dump({{"Type", &type}}); }
