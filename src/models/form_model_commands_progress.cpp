// Commands of the progress dialog and of the chain it follows.

#include "json_models/button_model.h"
#include "models/form_model.h"

QCoro::Task<Result<>> FormModel::commandShowProgressDialog(const ButtonModel &reply, const Params &p, QString rid,
                                                           QPointer<QWidget> ctx)
{
    // The form path is the model's; the dialog and its state are the progress family's.
    if (!p.path.isEmpty())
        m_modals.path = p.path;
    co_return co_await m_progress.commandShowProgressDialog(reply, p, rid, ctx);
}
