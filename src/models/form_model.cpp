#include "models/form_model.h"

FormModel::FormModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context) {}
