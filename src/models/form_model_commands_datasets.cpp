// Commands of the certificates, and "ShowDataSet", which the data sets family answers outside certificate mode.

#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "models/form_model.h"
#include "models/page_host.h"

QCoro::Task<EventResult> FormModel::commandShowDataSet(const ButtonModel &, const Params &p, QString rid,
                                                       QPointer<QWidget> ctx)
{
    QPointer<FormModel> self(this);
    m_dataSets.reset();
    // Certificate mode: the certificate choice sheet over the server's certificate table.
    if (certificateMode) {
        if (!m_screens.showSignBottomSheet || !m_services.loadCertificateTable) {
            unbound("certificate choice");
            emptyRequest(ctx, rid);
            co_return EventResult{};
        }
        m_screens.showSignBottomSheet(contextOr(ctx), rid);
        certificatesLoaded = false;
        const bool loaded = co_await m_services.loadCertificateTable(p.path);
        if (!self)
            co_return EventResult{};
        // A table that did not load is not shown as complete.
        if (!loaded)
            co_return EventResult{false, QStringLiteral("таблица сертификатов не загружена")};
        certificatesLoaded = true;
        emit changed();
    } else {
        co_return co_await m_dataSets.commandShowDataSet(p, rid, ctx);
    }
    co_return EventResult{};
}

QCoro::Task<EventResult> FormModel::commandGetCertificateList(const ButtonModel &, const Params &, QString rid,
                                                              QPointer<QWidget> ctx)
{
    QPointer<FormModel> self(this);
    clearCertificates();
    certificateMode = true;
    std::optional<QString> lines;
    if (m_services.certificateList) {
        lines = co_await m_services.certificateList(contextOr(ctx));
        if (!self)
            co_return EventResult{};
    } else {
        unbound("GetCertificateList");
    }
    if (lines && !lines->isEmpty())
        postResumeRequest(*lines, QStringLiteral("Res"), rid, QString(), ctx);
    else
        emptyRequest(ctx, rid);
    co_return EventResult{};
}

QCoro::Task<EventResult> FormModel::commandClientSignStream(const ButtonModel &reply, const Params &p, QString rid,
                                                            QPointer<QWidget> ctx)
{
    QPointer<FormModel> self(this);
    std::optional<QString> signedData;
    if (m_services.signStream) {
        signedData = co_await m_services.signStream(contextOr(ctx), p.serial, reply.rcdata);
        if (!self)
            co_return EventResult{};
    } else {
        unbound("ClientSignStream");
    }
    if (signedData) {
        co_await postResumeRequest(*signedData, QStringLiteral("RCDATA"), rid, QString(), ctx);
        if (!self)
            co_return EventResult{};
        // Signed from the notification sheet (or the choice sheet over it): the sheet closes.
        for (QWidget *w = ctx.data(); w; w = w->parentWidget()) {
            if (w->objectName() == u"NotificationDialog") {
                if (PageHost *host = pageHost())
                    host->closePage(w);
                break;
            }
        }
    } else {
        emptyRequest(ctx, rid);
    }
    unblocked();
    co_return EventResult{};
}
