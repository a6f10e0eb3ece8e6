/*
 * Sets up a ToggleWidget of the check box kind and keeps a typed copy of its element.
 */
#include "form_widgets/check_box_widget.h"

CheckBoxWidget::CheckBoxWidget(AppContext *context, const FSectionCheckBox &element, double formWidth, QWidget *parent)
    : ToggleWidget(context, Kind::CheckBox, element.nameText, Texts::of(element), element, formWidth, parent),
      m_element(element)
{
    setObjectName(element.nameText);
}
