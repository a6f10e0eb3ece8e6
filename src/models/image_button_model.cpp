#include "models/image_button_model.h"

ImageButtonModel::ImageButtonModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context) {}
