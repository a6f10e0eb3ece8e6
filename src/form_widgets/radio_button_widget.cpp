/*
 * Sets a ToggleWidget up as a radio from the form element and keeps its own copy of that element.
 */
#include "form_widgets/radio_button_widget.h"

RadioButtonWidget::RadioButtonWidget(AppContext *context, const FRadioButton &element, double formWidth,
                                     QWidget *parent)
    : ToggleWidget(context, Kind::Radio, element.name, Texts::of(element), element, formWidth, parent),
      m_element(element)
{
    setObjectName(element.name);
}
