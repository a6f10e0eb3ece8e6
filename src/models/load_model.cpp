#include "models/load_model.h"

LoadModel::LoadModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context) {}

void LoadModel::blocked()
{
    m_isBlocked = true;
    emit changed();
}

void LoadModel::unblocked()
{
    m_isBlocked = false;
    emit changed();
}
