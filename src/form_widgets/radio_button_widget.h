#pragma once

#include "form_widgets/toggle_widget.h"
#include "json_models/form_elements/form_radio_button.h"

// One "TRadioButton": a row with a radio control and the text, one and a
// half widths wide at the anchored place; the state is
// FormFields::radioValues["Name"], and the whole row takes clicks. Radio
// buttons are independent: a click changes only this one.
class RadioButtonWidget final : public ToggleWidget {
    Q_OBJECT
public:
    RadioButtonWidget(AppContext *context, const FRadioButton &element, double formWidth, QWidget *parent = nullptr);

    const FRadioButton &element() const { return m_element; }

private:
    FRadioButton m_element;
};
