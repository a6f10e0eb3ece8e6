/*
 * Passes parent to QObject and keeps the context pointer, nothing more.
 */
#include "models/image_model.h"

ImageModel::ImageModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context) {}
