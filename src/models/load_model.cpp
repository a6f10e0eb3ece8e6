#include "models/load_model.h"

LoadModel::LoadModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context) {}

void LoadModel::blocked()
{
    ++m_waits;
    emit changed();
}

void LoadModel::unblocked()
{
    if (m_waits > 0)
        --m_waits;
    emit changed();
}
