#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "data_parsers/result.h"

#include <deque>
#include <memory>
#include <optional>

class QNearFieldManager;
class QNearFieldTarget;

// Why an NFC step did not succeed: the message, and what kind of failure it is.
struct NfcFailure final : Failure {
    enum class Kind {
        Timeout,  // no tag within the time-out
        Platform, // the NFC facility reported an error
        Other,
    };
    NfcFailure(Kind kind, QString code, QString message)
        : Failure(std::move(message)), kind(kind), code(std::move(code))
    {}

    Kind kind;
    QString code; // the facility's own error code, where it gave one
};

// What an NFC step returns: its value, or why it failed.
template <class T = void>
using NfcResult = Result<T, NfcFailure>;

// One NDEF record as the client reads it: a text record's text (nothing when
// it carries none), or another kind of record.
struct NfcRecord {
    bool isText = false;
    std::optional<QString> text;
};

struct NfcTag {
    QString type;
    QString id; // the tag's identifier, hex
};

// The platform's NFC tag access: one tag session at a time.
class NfcTags : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<bool> isAvailable() = 0;
    // Ends the open tag session, if any; a poll that waits ends with a platform error.
    virtual QCoro::Task<> finish() = 0;
    virtual QCoro::Task<NfcResult<NfcTag>> poll(int timeoutMs) = 0;
    // The NDEF records of the polled tag.
    virtual QCoro::Task<NfcResult<QList<NfcRecord>>> readRecords() = 0;
    // Writes exactly one NDEF text record onto the polled tag.
    virtual QCoro::Task<NfcResult<>> writeText(QString text, QString language) = 0;
};

// One read of the next tag: ends the open session, polls, reads its records.
struct NfcTagRead {
    NfcTag tag;
    QList<NfcRecord> records;
};
QCoro::Task<NfcResult<NfcTagRead>> readNextTag(std::shared_ptr<NfcTags> nfc, int timeoutMs);
// One write onto the next tag: ends the open session, polls, writes one text record.
QCoro::Task<NfcResult<>> writeNextTag(std::shared_ptr<NfcTags> nfc, QString text, QString language, int timeoutMs);

// QtNfc. Where the machine has no reader it reports that NFC is not available.
class QtNfcTags final : public NfcTags {
    Q_OBJECT
public:
    explicit QtNfcTags(QObject *parent = nullptr);
    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<> finish() override;
    QCoro::Task<NfcResult<NfcTag>> poll(int timeoutMs) override;
    QCoro::Task<NfcResult<QList<NfcRecord>>> readRecords() override;
    QCoro::Task<NfcResult<>> writeText(QString text, QString language) override;

signals:
    void sessionFinished();

private:
    QNearFieldManager *manager();
    QNearFieldManager *m_manager = nullptr;
    QPointer<QNearFieldTarget> m_target;
};

// Tags put in front of the "reader" by a test, one per poll, in order.
class MemoryNfcTags final : public NfcTags {
    Q_OBJECT
public:
    struct Presented {
        std::optional<NfcFailure> failure; // a poll that fails (Timeout, Platform, ...)
        NfcTag tag;
        QList<NfcRecord> records;
        std::optional<NfcFailure> readFailure;
    };
    struct Written {
        QString text;
        QString language;
    };

    using NfcTags::NfcTags;
    QCoro::Task<bool> isAvailable() override { co_return available; }
    QCoro::Task<> finish() override;
    QCoro::Task<NfcResult<NfcTag>> poll(int timeoutMs) override;
    QCoro::Task<NfcResult<QList<NfcRecord>>> readRecords() override;
    QCoro::Task<NfcResult<>> writeText(QString text, QString language) override;

    void present(Presented tag);
    static Presented textTag(const QString &text, const QString &id = QStringLiteral("04A1B2"));
    static Presented timeout();

    bool available = true;
    std::optional<NfcFailure> writeFailure;
    QList<Written> written;
    QList<int> pollTimeouts; // of every poll, in order
    int finishes = 0;
    int waitingPolls() const { return m_waiting; }

signals:
    void presented();
    void sessionFinished();

private:
    std::deque<Presented> m_queue;
    std::optional<Presented> m_current;
    int m_waiting = 0;
    int m_generation = 0;
};
