#include "models/authorization_model.h"

AuthorizationModel::AuthorizationModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context) {}
