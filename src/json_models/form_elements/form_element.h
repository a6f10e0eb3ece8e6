#pragma once

#include <QString>

#include <variant>

#include "json_models/form_elements/form_button.h"
#include "json_models/form_elements/form_category_panel_group.h"
#include "json_models/form_elements/form_floating_button.h"
#include "json_models/form_elements/form_gradient_panel.h"
#include "json_models/form_elements/form_image.h"
#include "json_models/form_elements/form_label.h"
#include "json_models/form_elements/form_memo.h"
#include "json_models/form_elements/form_popup_menu.h"
#include "json_models/form_elements/form_radio_button.h"
#include "json_models/form_elements/form_section_check_box.h"
#include "json_models/form_elements/form_section_editor.h"
#include "json_models/form_elements/form_section_panel.h"
#include "json_models/form_elements/form_shape.h"
#include "json_models/form_elements/form_tab_page_panel.h"
#include "json_models/form_elements/form_tabbed_pages.h"

// A reference to an element of any kind, for readers that do not know the
// kind (the element event's "Size", the text dialog). The record must outlive
// the reference.
using FElementRef =
    std::variant<const FLabel *, const FButton *, const FImage *, const FMemo *, const FShape *,
                 const FSectionCheckBox *, const FSectionEditor *, const FSectionPanel *, const FRadioButton *,
                 const FGradientPanel *, const FTabbedPages *, const FTabPagePanel *, const FCategoryPanelGroup *,
                 const FCategoryPanel *, const PopupMenu *, const MenuItem *, const TFloatingButton *>;

// Fields read by name; a kind without the field gives "".
QString elementType(const FElementRef &e);
QString elementLeft(const FElementRef &e);
QString elementTop(const FElementRef &e);
QString elementWidth(const FElementRef &e);
QString elementHeight(const FElementRef &e);
QString elementAnchors(const FElementRef &e);
QString elementHint(const FElementRef &e);
// The name an element's events carry: the entry key of labels (labelName),
// of buttons, images, check boxes and gradient panels (nameText), else "Name".
QString elementName(const FElementRef &e);
