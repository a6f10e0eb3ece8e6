/*
 * Reads the context's theme at each call, tolerating a null context.
 */
#include "ui/widget_kit.h"

#include "models/app_context.h"

ThemeColors signinPalette(AppContext *context) { return context ? ThemeColors::of(context->theme()) : ThemeColors(); }
