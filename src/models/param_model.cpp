#include "models/param_model.h"

ParamModel::ParamModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context) {}
