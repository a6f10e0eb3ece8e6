#include "authorization/signin_widgets.h"

#include "app/app_context.h"
#include "models/theme_model.h"

SigninPalette signinPalette(AppContext *context)
{
    const int type = context ? context->theme().property("themeType").toInt() : 0;
    SigninPalette p;
    p.themeType = type;
    if (type == 0) {
        p.primary = QColor(0xDCD8CB);
        p.background = Qt::white;
        p.text = QColor(0x41516B);
        p.accent = QColor(0x41516B);
        p.fill = Qt::white;
        p.border = QColor(0xAAB2C5);
        p.appBar = QColor(0xDCD8CB);
        p.appBarElevation = 4;
        p.appBarTitle = Qt::black;
        p.appBarTitleSize = 20;
        p.appBarTitleWeight = 400;
    } else {
        const bool dark = type == 2;
        p.primary = QColor(0x6B93F5);
        p.background = dark ? QColor(0x34425F) : QColor(Qt::white);
        p.text = dark ? QColor(Qt::white) : QColor(0x41516B);
        p.accent = dark ? QColor(0xAAB2C5) : QColor(0x41516B);
        p.fill = dark ? QColor(0x3D4F75) : QColor(Qt::white);
        p.border = dark ? QColor(0x3D4F75) : QColor(0xAAB2C5);
        p.appBar = dark ? QColor(0x34425F) : QColor(Qt::white);
        p.appBarElevation = 0;
        p.appBarTitle = QColor(0x6B93F5);
        p.appBarTitleSize = 22;
        p.appBarTitleWeight = 600;
    }
    return p;
}
