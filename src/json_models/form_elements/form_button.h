#pragma once

#include <QList>
#include <QString>

#include "json_models/form_text.h"

#include "json_models/form_elements/button_fields.h"
#include "json_models/form_elements/form_image.h"

class JsonValue;

// A push button (Type "TButton") with its pictures; toJson is the shared one.
struct FButton final : ButtonFields {
    FormText nameText; // the entry key, set by the parent
    FormText mobileNotEdit;
    FormText namePopupMenu;
    FormText painting;
    FormText paintingPic;
    FormText verticalScroll;
    QList<FImage> image;

    static FButton fromJson(const JsonValue &obj);
    // The same, built in place at the end of list.
    static FButton &appendFromJson(QList<FButton> &list, const JsonValue &obj);
};

Q_DECLARE_TYPEINFO(FButton, Q_RELOCATABLE_TYPE);
