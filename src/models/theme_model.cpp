#include "models/theme_model.h"

ThemeModel::ThemeModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context) {}
