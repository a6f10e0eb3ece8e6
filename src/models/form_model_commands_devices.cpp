// Commands of the NFC reader and the barcode scanner.

#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "models/form_model.h"

// Runs the scanner and tag commands and answers the server under the request id it is given. The
// two tag scanning handlers only switch nfcScanning, which the read loop in nfcStart obeys; the
// reading itself goes on outside the command.
QCoro::Task<EventResult> FormModel::commandScanBarCode(const ButtonModel &, const Params &, QString rid,
                                                       QPointer<QWidget> ctx)
{
    QPointer<FormModel> self(this);
    std::optional<QString> code;
    if (m_screens.barcodeDialog) {
        code = co_await m_screens.barcodeDialog(contextOr(ctx));
        if (!self)
            co_return EventResult{};
    } else {
        unbound("ScanBarCode");
    }
    // No dialog, a closed dialog, an empty text and "-1" all count as no code and are answered
    // empty.
    if (!code || code->isEmpty() || *code == u"-1")
        emptyRequest(ctx, rid);
    else
        barCodeRequest(ctx, rid, *code);
    co_return EventResult{};
}

QCoro::Task<EventResult> FormModel::commandInitScanNFC(const ButtonModel &, const Params &, QString rid,
                                                       QPointer<QWidget> ctx)
{
    // Raised before the service is called, because nfcStart tests it after a time-out and before
    // it sends a text.
    nfcScanning = true;
    emptyRequest(ctx, rid);
    if (m_services.nfcStart)
        m_services.nfcStart(contextOr(ctx));
    else
        logger().i(QStringLiteral("NFC: not available"));
    co_return EventResult{};
}

QCoro::Task<EventResult> FormModel::commandStopScanNFC(const ButtonModel &, const Params &, QString rid,
                                                       QPointer<QWidget> ctx)
{
    // A poll already running is not cut short: the loop notices the flag at its next time-out, up
    // to 20 seconds later.
    nfcScanning = false;
    emptyRequest(ctx, rid);
    co_return EventResult{};
}

QCoro::Task<EventResult> FormModel::commandWriteNFC(const ButtonModel &, const Params &p, QString rid,
                                                    QPointer<QWidget> ctx)
{
    if (m_services.writeNfc)
        m_services.writeNfc(contextOr(ctx), p.text);
    else
        logger().i(QStringLiteral("NFC: not available"));
    emptyRequest(ctx, rid);
    co_return EventResult{};
}
