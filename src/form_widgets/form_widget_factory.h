#pragma once

#include "models/element_widget_factory.h"

class AppContext;

// The element widgets of this folder, by kind; kinds without a widget yet
// stay with the base class (the layout skips them).
class FormWidgetFactory : public ElementWidgetFactory {
public:
    QWidget *label(AppContext *context, const FLabel &element, double formWidth, const PopupMenu &menu) override;
    QWidget *button(AppContext *context, const QString &anchors, const FButton &element, double formWidth,
                    const PopupMenu &menu) override;
};

// Hooks the form pages and dialogs into the form engine's command
// interpreter: the message box, the progress dialog, the modal form page,
// the parameter dialog page and the tree picker.
void installFormScreens(AppContext *context);
