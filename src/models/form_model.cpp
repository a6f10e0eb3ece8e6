#include "models/form_model.h"

FormModel::FormModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context) {}

void FormModel::clearSections()
{
    sectionNames.clear();
    sectionProgIDs.clear();
}

HttpHeaders FormModel::sessionHeaders() const
{
    HttpHeaders h{{"LicGUID", licGUID.toUtf8()}, {"Content-Type", "application/json"}};
    if (!veskWebSrv.isEmpty())
        h.emplaceBack("VeskWebSrv", veskWebSrv.toUtf8());
    return h;
}
