// "ShowDataSet": the certificates family answers it in certificate mode, the data sets family otherwise.

#include "json_models/button_model.h"
#include "models/form_model.h"

QCoro::Task<Result<>> FormModel::commandShowDataSet(const ButtonModel &, const Params &p, QString rid,
                                                    QPointer<QWidget> ctx)
{
    m_dataSets.reset();
    if (m_certificates.certificateMode)
        co_return co_await m_certificates.commandShowDataSet(p, rid, ctx);
    co_return co_await m_dataSets.commandShowDataSet(p, rid, ctx);
}
