#include "models/theme_model.h"

#include "app/app_settings.h"

ThemeModel::ThemeModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context) {}

void ThemeModel::changeTheme(ThemeType theme)
{
    m_themeType = theme;
    AppSettings::setValue(QStringLiteral("vorna_theme"), QString::number(int(theme)));
    emit changed();
}
