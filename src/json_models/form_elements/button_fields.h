#pragma once

#include <QJsonObject>
#include <QString>

#include "json_models/form_text.h"

// The run of properties a push button and a radio button share, with the
// same keys and defaults (see buttonFields in element_reader.h).
struct ButtonFields {
    FormText type;
    FormText left;
    FormText top;
    FormText width;
    FormText height;
    FormText fontName;
    FormText fontSize;
    FormText fontStyle;
    FormText fontColor;
    FormText backColor;
    FormText anchors;
    FormText enabled;
    FormText text;
    FormText imageIndex;
    FormText drawFrame;
    FormText onClick;
    FormText visible;
    FormText rCDATA;

    // Diagnostic dump; both kinds write these keys only.
    QJsonObject toJson() const;
};
