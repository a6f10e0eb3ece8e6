#include "models/form_model.h"

FormModel::FormModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context) {}

void FormModel::clearSections()
{
    sectionNames.clear();
    sectionProgIDs.clear();
}

HttpHeaders FormModel::sessionHeaders() const
{
    // A non-null value, so an empty GUID still goes as an empty header.
    QByteArray guid = licGUID.toUtf8();
    if (guid.isNull())
        guid = QByteArray("");
    HttpHeaders h{{"LicGUID", guid}, {"Content-Type", "application/json"}};
    if (!veskWebSrv.isEmpty())
        h.emplaceBack("VeskWebSrv", veskWebSrv.toUtf8());
    return h;
}
