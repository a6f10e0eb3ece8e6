// Commands of the viewers and files.

#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "models/form_model.h"
#include "models/page_host.h"

QCoro::Task<EventResult> FormModel::commandShellExecute(const ButtonModel &reply, const Params &p, QString rid,
                                                        QPointer<QWidget> ctx)
{
    QPointer<FormModel> self(this);
    const QString &file = p.fileName;
    if (file.endsWith(u"cfg")) {
        if (m_services.fileUpload)
            m_services.fileUpload(reply);
        else
            unbound("configuration file");
        emptyRequest(ctx, rid);
    } else if (file.endsWith(u"pdf")) {
        // The answer is awaited before the viewer opens, and the model may be destroyed meanwhile,
        // hence the test of self before m_screens is used.
        co_await emptyRequest(ctx, rid);
        if (!self)
            co_return EventResult{};
        QWidget *page = m_screens.pdfViewer ? m_screens.pdfViewer(reply) : nullptr;
        // The viewer is made known to screenKeys only once its page has been accepted.
        if (pushPage(page))
            pageHost()->screenKeys().setPdfViewer(page);
        else
            unbound("PDF viewer");
    } else if (file.startsWith(u"http")) {
        if (m_services.openLink)
            co_await m_services.openLink(contextOr(ctx), file);
        else
            logger().i(QStringLiteral("link: not available"));
    } else {
        co_await emptyRequest(ctx, rid);
        if (!self)
            co_return EventResult{};
        QWidget *page = m_screens.imageViewer ? m_screens.imageViewer(reply) : nullptr;
        if (pushPage(page))
            pageHost()->screenKeys().setImageViewer(page);
        else
            unbound("image viewer");
    }
    co_return EventResult{};
}

QCoro::Task<EventResult> FormModel::commandSelectFile(const ButtonModel &, const Params &, QString rid,
                                                      QPointer<QWidget> ctx)
{
    if (m_services.filePick) {
        m_services.filePick(contextOr(ctx), rid);
    } else {
        unbound("SelectFile");
        // The same answer filePick gives when the user chooses nothing.
        postResumeRequest(QStringLiteral("1"), QStringLiteral("Error"), rid, QString(), ctx);
    }
    co_return EventResult{};
}
