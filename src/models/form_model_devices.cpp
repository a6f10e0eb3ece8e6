// NFC tags: the read loop that sends each tag's text to the server, and one write.

#include "data_parsers/logger.h"
#include "models/form_model.h"
#include "models/query_encoding.h"

namespace {
const int kReadTimeoutMs = 20000;
const int kWriteTimeoutMs = 60000;
QString notAvailable() { return QStringLiteral("NFC не включен или не доступен"); }
} // namespace

// Runs at most one read loop for the model. It ends on a time-out with scanning off, on a reader
// failure or on a tag without records.
QCoro::Task<> FormModel::nfcStart(QWidget *context)
{
    QPointer<FormModel> self(this);
    QPointer<QWidget> ctx(context);
    if (m_nfcReading) {
        logger().i(QStringLiteral("NFC: reading runs already"));
        co_return;
    }
    // The local share keeps the reader alive across the awaits, even if the model goes.
    std::shared_ptr<NfcTags> nfc = platform.nfc;
    if (!nfc) {
        showError(notAvailable(), ctx);
        co_return;
    }
    // Set before the first await, so a second call made while availability is being checked turns
    // back above.
    m_nfcReading = true;
    const bool available = co_await nfc->isAvailable();
    if (!self)
        co_return;
    if (!available) {
        m_nfcReading = false;
        showError(notAvailable(), ctx);
        co_return;
    }
    // One cycle after another: a poll of 20 seconds, started again after a tag
    // and after a time-out while scanning is on.
    for (;;) {
        const NfcTagRead read = co_await readNextTag(nfc, kReadTimeoutMs);
        if (!self)
            co_return;
        const NfcFailure &failure = read.failure;
        if (failure.kind == NfcFailure::Kind::Timeout) {
            if (nfcScanning)
                continue;
            break;
        }
        // A platform failure ends the loop without a message; the other failures below are shown.
        if (failure.kind == NfcFailure::Kind::Platform)
            break;
        if (!failure.ok()) {
            showError(failure.message, ctx);
            break;
        }
        // A tag without records ends the reading.
        if (read.records.isEmpty())
            break;
        for (const NfcRecord &record : read.records) {
            if (!record.isText) {
                logger().i(QStringLiteral("empty"));
                continue;
            }
            logger().i(record.text ? *record.text : QStringLiteral("пусто"));
            // Tested for each record, since scanning can be switched off while the previous text
            // is being sent.
            if (!nfcScanning) {
                logger().i(QStringLiteral("NFC: scanning is off, the tag text is not sent"));
                continue;
            }
            co_await nfcSend(record.text.value_or(QString()), ctx);
            if (!self)
                co_return;
        }
    }
    // Every break arrives here, so reading can be started again later.
    m_nfcReading = false;
}

// Sends one text. A failure is logged and kept in lastReply but not thrown, so the read loop goes
// on with the next record.
QCoro::Task<> FormModel::nfcSend(QString text, QWidget *context)
{
    QPointer<FormModel> self(this);
    const QByteArray pathAndQuery = "/mobile~forms/NfcSend?Text=" + encodeComponent(text);
    const EventResult result = co_await sendCommand("GET", pathAndQuery, requestHeaders({}), {}, context, false);
    if (!self || result.ok)
        co_return;
    logger().e(QStringLiteral("NfcSend: ") + result.error);
    lastReply = result.error;
}

QCoro::Task<> FormModel::writeNfc(QWidget *context, QString text)
{
    QPointer<FormModel> self(this);
    QPointer<QWidget> ctx(context);
    std::shared_ptr<NfcTags> nfc = platform.nfc;
    bool available = false;
    if (nfc)
        available = co_await nfc->isAvailable();
    if (!self)
        co_return;
    // Without a reader available stays false, so nfc is not null past this test.
    if (!available) {
        showError(notAvailable(), ctx);
        co_return;
    }
    const NfcFailure failure = co_await writeNextTag(nfc, text, QStringLiteral("ru"), kWriteTimeoutMs);
    if (!self)
        co_return;
    // A time-out is shown as a plain message and a platform failure as an error; other failures
    // only reach the log.
    if (failure.kind == NfcFailure::Kind::Timeout)
        showMsg(QStringLiteral("Время записи метки вышло"), ctx);
    else if (failure.kind == NfcFailure::Kind::Platform)
        showError(QStringLiteral("Ошибка записи метки: ") + failure.message, ctx);
    else if (!failure.ok())
        logger().e(QStringLiteral("WriteNFC: ") + failure.message);
}
