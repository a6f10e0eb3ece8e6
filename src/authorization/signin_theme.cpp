#include "authorization/signin_widgets.h"

#include "app/app_context.h"
#include "models/theme_model.h"

SigninPalette signinPalette(AppContext *context)
{
    SigninPalette p;
    if (!context)
        return p;
    const ThemeModel &t = context->theme();
    p.themeType = int(t.themeType());
    p.primary = t.primarySwatch().base;
    p.background = t.backgroundColor();
    p.text = t.textColor();
    p.accent = t.accentColor();
    p.fill = t.fillColor();
    p.border = t.borderColor();
    p.appBar = t.appBarColor();
    p.appBarElevation = t.appBarElevation();
    const TextStyle title = t.appBarTitleStyle();
    p.appBarTitle = title.color;
    p.appBarTitleSize = int(title.fontSize);
    p.appBarTitleWeight = title.fontWeight;
    return p;
}
