/*
 * Runs NFC tag sessions as coroutines, over Qt's NFC classes and over an in-memory queue for
 * tests. A session goes finish, poll, then read or write: poll stores the tag that the later step
 * works on, and finish drops it. The Qt side turns signals into a single awaited event through a
 * one-shot timer, and the first outcome to arrive decides the result. Ending a session also wakes
 * a poll that is still waiting, which then reports a finished session instead of a tag.
 */
#include "platform/nfc_tags.h"

#include <QNdefMessage>
#include <QNdefNfcTextRecord>
#include <QNearFieldManager>
#include <QNearFieldTarget>
#include <QMetaEnum>
#include <QTimer>

#include <QCoroSignal>

#include <memory>

namespace {

// Resolves once, on the first of several signals that fire() it.
class OneShot {
public:
    OneShot() { m_timer.setSingleShot(true); }
    void fire()
    {
        if (!m_fired) {
            m_fired = true;
            // The zero time-out makes the waiter resume from the event loop and not inside the
            // signal that fired. It also lets fire() come shortly before wait(), as long as
            // control has not returned to the event loop in between.
            m_timer.start(0);
        }
    }
    QTimer *timer() { return &m_timer; }
    QCoro::Task<> wait() { co_await qCoro(&m_timer, &QTimer::timeout); }

private:
    QTimer m_timer;
    bool m_fired = false;
};

NfcFailure platformFailure(const QString &code, const QString &message)
{
    return NfcFailure{NfcFailure::Kind::Platform, code, message};
}

QString errorText(QNearFieldTarget::Error e)
{
    switch (e) {
    case QNearFieldTarget::NoResponseError:
        return QStringLiteral("метка не отвечает");
    case QNearFieldTarget::TargetOutOfRangeError:
        return QStringLiteral("метка вне зоны чтения");
    case QNearFieldTarget::NdefReadError:
        return QStringLiteral("ошибка чтения NDEF");
    case QNearFieldTarget::NdefWriteError:
        return QStringLiteral("ошибка записи NDEF");
    case QNearFieldTarget::UnsupportedError:
        return QStringLiteral("метка не поддерживается");
    case QNearFieldTarget::TimeoutError:
        return QStringLiteral("Polling tag timeout");
    default:
        return QStringLiteral("ошибка NFC %1").arg(int(e));
    }
}

NfcFailure finishedSession() { return platformFailure(QString(), QStringLiteral("Сессия NFC завершена")); }

NfcFailure noTag() { return NfcFailure{NfcFailure::Kind::Other, QString(), QStringLiteral("Метка не найдена")}; }

NfcFailure pollTimeout()
{
    return NfcFailure{NfcFailure::Kind::Timeout, QStringLiteral("408"), QStringLiteral("Polling tag timeout")};
}

// Waits for the request's end on the target: its completion or its error.
QCoro::Task<NfcResult<>> waitForRequest(QPointer<QNearFieldTarget> target, QNearFieldTarget::RequestId id)
{
    // Holds the outcome of the first signal; the handlers below leave it alone once it is set, so
    // a disconnect after completion cannot turn success into failure.
    auto ended = std::make_shared<std::optional<NfcResult<>>>();
    OneShot shot;
    // The timer is the context object of these connections, so they end with this coroutine's
    // frame and no handler can touch a destroyed shot.
    QObject::connect(target, &QNearFieldTarget::requestCompleted, shot.timer(),
                     [&shot, ended, id](const QNearFieldTarget::RequestId &done) {
                         // The target reports on every request it runs, so only the matching id
                         // may end this wait.
                         if (done == id && !*ended) {
                             *ended = NfcResult<>::success();
                             shot.fire();
                         }
                     });
    QObject::connect(target, &QNearFieldTarget::error, shot.timer(),
                     [&shot, ended, id](QNearFieldTarget::Error e, const QNearFieldTarget::RequestId &failed) {
                         if (failed == id && !*ended) {
                             *ended = platformFailure(QString::number(int(e)), errorText(e));
                             shot.fire();
                         }
                     });
    // A removed tag may never answer the request, so losing the connection ends the wait too,
    // whatever the id.
    QObject::connect(target, &QNearFieldTarget::disconnected, shot.timer(), [&shot, ended] {
        if (!*ended) {
            *ended = platformFailure(QString(), QStringLiteral("метка убрана"));
            shot.fire();
        }
    });
    co_await shot.wait();
    co_return ended->value_or(NfcResult<>::success());
}

QString tagTypeName(QNearFieldTarget::Type type)
{
    // Gives the enumerator's own name, such as "NfcTagType2", which is also the spelling the
    // in-memory tags use.
    return QString::fromLatin1(QMetaEnum::fromType<QNearFieldTarget::Type>().valueToKey(type));
}

} // namespace

QCoro::Task<NfcResult<NfcTagRead>> readNextTag(std::shared_ptr<NfcTags> nfc, int timeoutMs)
{
    // Ending the old session first releases a poll that still waits and forgets the previous tag,
    // so the read below can only reach the tag polled here. The shared pointer is taken by value
    // because the coroutine needs the object across every suspension.
    co_await nfc->finish();
    const NfcResult<NfcTag> polled = co_await nfc->poll(timeoutMs);
    if (!polled)
        co_return polled.failureOf();
    const NfcResult<QList<NfcRecord>> read = co_await nfc->readRecords();
    if (!read)
        co_return read.failureOf();
    co_return NfcTagRead{*polled, *read};
}

QCoro::Task<NfcResult<>> writeNextTag(std::shared_ptr<NfcTags> nfc, QString text, QString language, int timeoutMs)
{
    co_await nfc->finish();
    const NfcResult<NfcTag> polled = co_await nfc->poll(timeoutMs);
    if (!polled)
        co_return polled.failureOf();
    co_return co_await nfc->writeText(text, language);
}

// ---------------------------------------------------------------- QtNfc

QtNfcTags::QtNfcTags(QObject *parent) : NfcTags(parent) {}

QNearFieldManager *QtNfcTags::manager()
{
    // Created on first use and owned by this object, so constructing the facility does not yet
    // create a manager.
    if (!m_manager)
        m_manager = new QNearFieldManager(this);
    return m_manager;
}

QCoro::Task<bool> QtNfcTags::isAvailable()
{
    QNearFieldManager *m = manager();
    co_return m->isEnabled() && m->isSupported(QNearFieldTarget::NdefAccess);
}

QCoro::Task<> QtNfcTags::finish()
{
    if (m_target)
        m_target->disconnect();
    m_target = nullptr;
    manager()->stopTargetDetection();
    // Comes after the target is dropped and detection stopped, so a poll woken by it finds the
    // session already closed.
    emit sessionFinished();
    co_return;
}

QCoro::Task<NfcResult<NfcTag>> QtNfcTags::poll(int timeoutMs)
{
    // This object may be destroyed while the poll is suspended. The local time limit still ends
    // the wait then, and the check of this pointer comes before any further use of the manager or
    // the members.
    QPointer<QtNfcTags> self(this);
    QNearFieldManager *m = manager();
    if (!m->startTargetDetection(QNearFieldTarget::NdefAccess))
        co_return platformFailure(QString(), QStringLiteral("NFC не запущен"));
    auto found = std::make_shared<QPointer<QNearFieldTarget>>();
    auto ended = std::make_shared<bool>(false);
    OneShot shot;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(m, &QNearFieldManager::targetDetected, shot.timer(), [&shot, found](QNearFieldTarget *t) {
        *found = t;
        shot.fire();
    });
    QObject::connect(this, &QtNfcTags::sessionFinished, shot.timer(), [&shot, ended] {
        *ended = true;
        shot.fire();
    });
    QObject::connect(&limit, &QTimer::timeout, shot.timer(), [&shot] { shot.fire(); });
    limit.start(timeoutMs);
    co_await shot.wait();
    if (!self)
        co_return finishedSession();
    // Checked before the found tag, so a session finished in the same moment as a detection does
    // not leave a target in m_target.
    if (*ended)
        co_return finishedSession();
    // Neither a tag nor the end of the session, so the limit has run out. Detection is stopped
    // here only; after a successful poll it goes on until finish().
    if (!*found) {
        m->stopTargetDetection();
        co_return pollTimeout();
    }
    m_target = *found;
    // The identifier becomes lower-case hex: the bytes 04 A1 B2 give "04a1b2".
    co_return NfcTag{tagTypeName(m_target->type()), QString::fromLatin1(m_target->uid().toHex())};
}

QCoro::Task<NfcResult<QList<NfcRecord>>> QtNfcTags::readRecords()
{
    QPointer<QNearFieldTarget> target = m_target;
    if (!target)
        co_return noTag();
    auto records = std::make_shared<QList<NfcRecord>>();
    // Connected before the request is sent, so no message is missed. The connection lasts as long
    // as the target and not just this call, which is why the list is shared and not a captured
    // local.
    QObject::connect(target, &QNearFieldTarget::ndefMessageRead, target, [records](const QNdefMessage &message) {
        for (const QNdefRecord &r : message) {
            if (r.isRecordType<QNdefNfcTextRecord>()) {
                const QString text = QNdefNfcTextRecord(r).text();
                // An empty payload means the record carries no text at all; a payload with a
                // header but no characters gives an empty string instead.
                records->append(NfcRecord{true, r.payload().isEmpty() ? std::nullopt : std::optional(text)});
            } else {
                records->append(NfcRecord{false, std::nullopt});
            }
        }
    });
    const QNearFieldTarget::RequestId id = target->readNdefMessages();
    if (!id.isValid())
        co_return platformFailure(QString(), QStringLiteral("метка не читается"));
    const NfcResult<> read = co_await waitForRequest(target, id);
    if (!read)
        co_return read.failureOf();
    co_return *records;
}

QCoro::Task<NfcResult<>> QtNfcTags::writeText(QString text, QString language)
{
    QPointer<QNearFieldTarget> target = m_target;
    if (!target)
        co_return noTag();
    QNdefNfcTextRecord record;
    record.setEncoding(QNdefNfcTextRecord::Utf8);
    record.setLocale(language);
    record.setText(text);
    QNdefMessage message;
    message.append(record);
    const QNearFieldTarget::RequestId id = target->writeNdefMessages({message});
    if (!id.isValid())
        co_return platformFailure(QString(), QStringLiteral("метка не записывается"));
    co_return co_await waitForRequest(target, id);
}

// ---------------------------------------------------------------- in memory

QCoro::Task<> MemoryNfcTags::finish()
{
    ++finishes;
    m_current.reset();
    if (m_waiting > 0) {
        // Polls compare this number with the one they started under. A poll that began at 0 sees 1
        // after the wake-up and gives up; without a waiting poll there is nothing to cancel and
        // the number stays.
        ++m_generation;
        emit presented();
    }
    emit sessionFinished();
    co_return;
}

QCoro::Task<NfcResult<NfcTag>> MemoryNfcTags::poll(int timeoutMs)
{
    QPointer<MemoryNfcTags> self(this);
    pollTimeouts << timeoutMs;
    const int generation = m_generation;
    ++m_waiting;
    // The signal announces both new tags and a finished session, and another waiting poll may have
    // taken the tag first, so the conditions are tested again after each wake-up.
    while (self && m_queue.empty() && generation == m_generation)
        co_await qCoro(this, &MemoryNfcTags::presented);
    if (!self)
        co_return finishedSession();
    --m_waiting;
    // Tested before the queue is touched, so a cancelled poll leaves the presented tags for the
    // next one.
    if (generation != m_generation)
        co_return finishedSession();
    Presented next = m_queue.front();
    m_queue.pop_front();
    // A presented failure uses up its place in the queue but does not become the current tag.
    if (next.failure)
        co_return *next.failure;
    m_current = next;
    co_return next.tag;
}

QCoro::Task<NfcResult<QList<NfcRecord>>> MemoryNfcTags::readRecords()
{
    if (!m_current)
        co_return noTag();
    if (m_current->readFailure)
        co_return *m_current->readFailure;
    co_return m_current->records;
}

QCoro::Task<NfcResult<>> MemoryNfcTags::writeText(QString text, QString language)
{
    if (!m_current)
        co_return noTag();
    if (writeFailure)
        co_return *writeFailure;
    written.append(Written{text, language});
    co_return NfcResult<>::success();
}

void MemoryNfcTags::present(Presented tag)
{
    // Queued before the signal, because a woken poll looks at the queue and would go back to
    // waiting if it were empty.
    m_queue.push_back(std::move(tag));
    emit presented();
}

MemoryNfcTags::Presented MemoryNfcTags::textTag(const QString &text, const QString &id)
{
    return Presented{std::nullopt, NfcTag{QStringLiteral("NfcTagType2"), id}, {NfcRecord{true, text}}, std::nullopt};
}

// Uses the same failure as a real poll that runs out of time, so code under test sees the same
// kind, code "408" and message.
MemoryNfcTags::Presented MemoryNfcTags::timeout() { return Presented{pollTimeout(), {}, {}, std::nullopt}; }
