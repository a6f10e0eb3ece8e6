#pragma once

#include <QString>

#include "json_models/form_elements/button_fields.h"

class JsonValue;

// A radio button (Type "TRadioButton"), named by its own "Name"; toJson is
// the shared one.
struct FRadioButton final : ButtonFields {
    QString name;
    QString checked;

    static FRadioButton fromJson(const JsonValue &obj);
};
