#pragma once

#include "form_widgets/toggle_widget.h"
#include "json_models/form_elements/form_section_check_box.h"

// One "TSectionCheckBox": a check box and its text in a box three widths
// wide, one width left of the anchored place; the state is
// FormFields::checkBoxValues[nameText], and only the box takes clicks.
class CheckBoxWidget final : public ToggleWidget {
    Q_OBJECT
public:
    CheckBoxWidget(AppContext *context, const FSectionCheckBox &element, double formWidth, QWidget *parent = nullptr);

    const FSectionCheckBox &element() const { return m_element; }

private:
    FSectionCheckBox m_element;
};
