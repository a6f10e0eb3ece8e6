// Commands of the progress dialog and of the chain it follows.

#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "models/form_model.h"
#include "models/numbers.h"
#include "models/page_host.h"

QCoro::Task<EventResult> FormModel::commandShowProgressDialog(const ButtonModel &reply, const Params &p, QString rid,
                                                              QPointer<QWidget> ctx)
{
    const QString &token = reply.token;
    progressValue = 0;
    if (!p.path.isEmpty())
        m_modals.path = p.path;
    lastProgressToken = token;
    sectionParse(p.sections);
    QWidget *dialog = m_screens.modalProgress ? m_screens.modalProgress(reply) : nullptr;
    if (dialog) {
        if (PageHost *host = pageHost())
            host->screenKeys().addProgressDialog(dialog);
    } else {
        logger().i(QStringLiteral("progress dialog: not available"));
    }
    emptyRequestProgress(ctx, rid);
    co_return EventResult{};
}

QCoro::Task<EventResult> FormModel::commandSetProgressSection(const ButtonModel &reply, const Params &p, QString rid,
                                                              QPointer<QWidget> ctx)
{
    const QString &token = reply.token;
    const auto index = p.index.isEmpty() ? std::optional<qint64>(0) : parseWhole(p.index);
    if (!index) {
        emptyRequestProgress(ctx, rid);
        co_return EventResult{false, QStringLiteral("номер шага не целое число: \"%1\"").arg(p.index)};
    }
    progressSectionIndex = int(*index);
    lastProgressToken = token;
    emit changed();
    emptyRequestProgress(ctx, rid);
    co_return EventResult{};
}

QCoro::Task<EventResult> FormModel::commandStepProgress(const ButtonModel &reply, const Params &, QString rid,
                                                        QPointer<QWidget> ctx)
{
    const QString &token = reply.token;
    if (!showProgressBar) {
        showProgressBar = true;
        emit changed();
    }
    lastProgressToken = token;
    emptyRequestProgress(ctx, rid);
    co_return EventResult{};
}

QCoro::Task<EventResult> FormModel::commandSetProgressLabel(const ButtonModel &reply, const Params &p, QString rid,
                                                            QPointer<QWidget> ctx)
{
    const QString &token = reply.token;
    if (!p.text.isEmpty())
        progressLabel = p.text;
    static const QStringList barTokens{QStringLiteral("SetProgressSection"), QStringLiteral("SetProgressLabel"),
                                       QStringLiteral("ShowProgressDialog"), QStringLiteral("StepProgress")};
    if (barTokens.contains(lastProgressToken))
        showProgressBar = false;
    lastProgressToken = token;
    emit changed();
    emptyRequestProgress(ctx, rid);
    co_return EventResult{};
}

QCoro::Task<EventResult> FormModel::commandHideProgressDialog(const ButtonModel &reply, const Params &, QString rid,
                                                              QPointer<QWidget> ctx)
{
    const QString &token = reply.token;
    progressLabel.clear();
    hideProgressDialogs();
    lastProgressToken = token;
    emptyRequestProgress(ctx, rid);
    co_return EventResult{};
}

QCoro::Task<EventResult> FormModel::commandProgressAnswer(const ButtonModel &, const Params &, QString rid,
                                                          QPointer<QWidget> ctx)
{
    emptyRequestProgress(ctx, rid);
    co_return EventResult{};
}
