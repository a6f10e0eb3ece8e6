#pragma once

#include <QList>
#include <QString>

#include "json_models/form_text.h"

#include "json_models/form_elements/button_fields.h"

class JsonValue;

// A radio button (Type "TRadioButton"), named by its own "Name"; toJson is
// the shared one.
struct FRadioButton final : ButtonFields {
    FormText name;
    FormText checked;

    static FRadioButton fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FRadioButton &appendFromJson(QList<FRadioButton> &list, const JsonValue &obj);
};

Q_DECLARE_TYPEINFO(FRadioButton, Q_RELOCATABLE_TYPE);
