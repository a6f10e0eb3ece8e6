/*
 * Writes the properties shared by the button kinds as one flat JSON object, handing dump() pairs
 * of a key and a pointer to the member.
 */
#include "json_models/form_elements/button_fields.h"

#include "json_models/form_elements/element_reader.h"

QJsonObject ButtonFields::toJson() const
{
    // A field without text still gets its key, since dump() inserts every pair it is given. The
    // visible field has no pair here, so it does not appear in the output.
    return element_reader::dump({{"Type", &type},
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
                                 {"Text", &text},
                                 {"ImageIndex", &imageIndex},
                                 {"DrawFrame", &drawFrame},
                                 {"OnClick", &onClick},
                                 {"RCDATA", &rCDATA}});
}
