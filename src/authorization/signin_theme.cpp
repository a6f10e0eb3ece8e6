/*
 * Palette from the context's theme, or default-constructed colours without a context.
 */
#include "authorization/signin_widgets.h"

#include "app/app_context.h"

SigninPalette signinPalette(AppContext *context)
{
    return context ? ThemeColors::of(context->theme()) : ThemeColors();
}
