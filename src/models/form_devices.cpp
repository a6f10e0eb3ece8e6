// NFC tags: the read loop that sends each tag's text to the server, and one
// write; the barcode scanner's code; the commands of both.

#include "models/form_devices.h"

#include <QWidget>

#include "data_parsers/logger.h"
#include "json_models/button_model.h"
#include "json_models/json_writer.h"
#include "models/form_hooks.h"
#include "models/query_encoding.h"

namespace {
// Runs tag reading, tag writing and barcode scanning for server commands, and sends what was read
// back through the interpreter. Two flags steer reading: nfcScanning, set and cleared by the
// commands, says whether tag texts are sent, and m_nfcReading keeps a second read loop from
// starting. The stop command only clears nfcScanning; the loop notices it at its next check. The
// NFC commands answer the server without waiting for a tag, whereas the barcode command first
// waits for its dialog.
const int kReadTimeoutMs = 20000;
const int kWriteTimeoutMs = 60000;
QString notAvailable() { return QStringLiteral("NFC не включен или не доступен"); }
} // namespace

FormDevices::FormDevices(FormSession &session, FormInterpreter &interpreter, QObject *parent)
    : QObject(parent), m_session(session), m_interpreter(interpreter)
{}

QCoro::Task<> FormDevices::nfcStart(QWidget *context)
{
    QPointer<FormDevices> self(this);
    QPointer<QWidget> ctx(context);
    if (m_nfcReading) {
        logger().i(QStringLiteral("NFC: reading runs already"));
        co_return;
    }
    // A local shared pointer keeps the tag reader alive through all the waits below, even if the
    // session's own pointer changes.
    std::shared_ptr<NfcTags> nfc = m_session.platform.nfc;
    if (!nfc) {
        m_session.showError(notAvailable(), ctx);
        co_return;
    }
    // Set before the first wait, so a second call made while availability is being checked is
    // turned away. Each later way out must clear it, except when the object itself is gone.
    m_nfcReading = true;
    const bool available = co_await nfc->isAvailable();
    if (!self)
        co_return;
    if (!available) {
        m_nfcReading = false;
        m_session.showError(notAvailable(), ctx);
        co_return;
    }
    // One cycle after another: a poll of 20 seconds, started again after a tag
    // and after a time-out while scanning is on.
    for (;;) {
        const NfcResult<NfcTagRead> read = co_await readNextTag(nfc, kReadTimeoutMs);
        if (!self)
            co_return;
        if (!read) {
            const NfcFailure &failure = read.failureOf();
            // A time-out with scanning off falls through to the break without a message. After a
            // tag the loop polls again without looking at nfcScanning, so after a stop it may run
            // up to 20 more seconds; if scanning is turned on again in that time, the same loop
            // carries on.
            if (failure.kind == NfcFailure::Kind::Timeout && nfcScanning)
                continue;
            if (failure.kind == NfcFailure::Kind::Other)
                m_session.showError(failure.message, ctx);
            break;
        }
        // A tag without records ends the reading.
        if (read->records.isEmpty())
            break;
        for (const NfcRecord &record : read->records) {
            if (!record.isText) {
                logger().i(QStringLiteral("empty"));
                continue;
            }
            logger().i(record.text ? *record.text : QStringLiteral("пусто"));
            // Tested for each record, since a stop command can arrive while the previous record is
            // being sent. The remaining records are then logged but not sent.
            if (!nfcScanning) {
                logger().i(QStringLiteral("NFC: scanning is off, the tag text is not sent"));
                continue;
            }
            // A text record without a text is still sent, as an empty Text value.
            const QString text = record.text.value_or(QString());
            // Awaited, so records go out one at a time in tag order and the next poll starts only
            // after the last of them.
            co_await nfcSend(text, ctx);
            if (!self)
                co_return;
        }
    }
    m_nfcReading = false;
}

QCoro::Task<> FormDevices::nfcSend(QString text, QWidget *context)
{
    QPointer<FormDevices> self(this);
    const QByteArray pathAndQuery = "/mobile~forms/NfcSend?Text=" + encodeComponent(text);
    const QByteArray method = "GET";
    const FormSession::Headers headers = m_session.requestHeaders({});
    const QByteArray noBody;
    const Result<> result = co_await m_interpreter.sendCommand(method, pathAndQuery, headers, noBody, context, false);
    // A failed send is logged and kept as the last reply but not returned, so the read loop goes
    // on with the next record.
    if (!self || result.ok())
        co_return;
    logger().e(QStringLiteral("NfcSend: ") + result.error());
    m_session.setLastReply(result.error());
}

QCoro::Task<> FormDevices::writeNfc(QWidget *context, QString text)
{
    QPointer<FormDevices> self(this);
    QPointer<QWidget> ctx(context);
    std::shared_ptr<NfcTags> nfc = m_session.platform.nfc;
    // Stays false when there is no tag reader, so a missing reader and an unavailable one give the
    // same message.
    bool available = false;
    if (nfc)
        available = co_await nfc->isAvailable();
    if (!self)
        co_return;
    if (!available) {
        m_session.showError(notAvailable(), ctx);
        co_return;
    }
    const QString language = QStringLiteral("ru");
    const NfcResult<> written = co_await writeNextTag(nfc, text, language, kWriteTimeoutMs);
    if (!self || written)
        co_return;
    // A time-out is shown as a plain message and a platform failure as an error; other kinds are
    // only logged.
    const NfcFailure &failure = written.failureOf();
    if (failure.kind == NfcFailure::Kind::Timeout)
        m_session.showMsg(QStringLiteral("Время записи метки вышло"), ctx);
    else if (failure.kind == NfcFailure::Kind::Platform)
        m_session.showError(QStringLiteral("Ошибка записи метки: ") + failure.message, ctx);
    else
        logger().e(QStringLiteral("WriteNFC: ") + failure.message);
}

// No member is used after the wait, so no check for a destroyed object is needed.
QCoro::Task<> FormDevices::barCodeRequest(QWidget *context, QString requestID, QString code)
{
    const QByteArray bytes = OrderedJsonObject().add(u"$content", code).bytes();
    const QByteArray path = QByteArrayLiteral("/mobile~project/ResumeRequest?");
    co_await m_interpreter.resumeRequest(path, bytes, requestID, context, false, false);
}

QCoro::Task<Result<>> FormDevices::commandScanBarCode(const ButtonModel &, const Params &, QString rid,
                                                      QPointer<QWidget> ctx)
{
    QPointer<FormDevices> self(this);
    std::optional<QString> code;
    FormScreens &screens = m_interpreter.screens();
    if (screens.barcodeDialog) {
        QWidget *shown = m_session.contextOr(ctx);
        code = co_await screens.barcodeDialog(shown);
        if (!self)
            co_return Result<>{};
    } else {
        unbound("ScanBarCode");
    }
    // No dialog, a dismissed dialog, an empty code and "-1" all give the empty answer. The order
    // matters: code is dereferenced only once it is known to hold a value. A real code is sent
    // without awaiting, so the command finishes while it is on its way.
    if (!code || code->isEmpty() || *code == u"-1")
        m_interpreter.emptyRequest(ctx, rid);
    else
        barCodeRequest(ctx, rid, *code);
    co_return Result<>{};
}

QCoro::Task<Result<>> FormDevices::commandInitScanNFC(const ButtonModel &, const Params &, QString rid,
                                                      QPointer<QWidget> ctx)
{
    // Set before reading starts, because the read loop drops tag texts and ends at the first
    // time-out while this is false.
    nfcScanning = true;
    m_interpreter.emptyRequest(ctx, rid);
    FormServices &services = m_interpreter.services();
    if (services.nfcStart)
        services.nfcStart(m_session.contextOr(ctx));
    else
        logger().i(QStringLiteral("NFC: not available"));
    co_return Result<>{};
}

QCoro::Task<Result<>> FormDevices::commandStopScanNFC(const ButtonModel &, const Params &, QString rid,
                                                      QPointer<QWidget> ctx)
{
    // A poll already running is not interrupted.
    nfcScanning = false;
    m_interpreter.emptyRequest(ctx, rid);
    co_return Result<>{};
}

QCoro::Task<Result<>> FormDevices::commandWriteNFC(const ButtonModel &, const Params &p, QString rid,
                                                   QPointer<QWidget> ctx)
{
    FormServices &services = m_interpreter.services();
    if (services.writeNfc)
        services.writeNfc(m_session.contextOr(ctx), p.text);
    else
        logger().i(QStringLiteral("NFC: not available"));
    // The server is answered whether or not writing is available, and the answer carries no
    // outcome of the write.
    m_interpreter.emptyRequest(ctx, rid);
    co_return Result<>{};
}
