#include "models/load_model.h"

LoadModel::LoadModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context) {}
