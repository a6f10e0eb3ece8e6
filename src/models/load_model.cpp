#include "models/load_model.h"

#include <QLocale>

#include <array>

LoadModel::LoadModel(AppContext *context, QObject *parent) : QObject(parent), m_context(context)
{
    m_meter.setInterval(kAmountEvery);
    connect(&m_meter, &QTimer::timeout, this, &LoadModel::measure);
}

void LoadModel::blocked()
{
    ++m_waits;
    emit changed();
}

void LoadModel::unblocked()
{
    if (m_waits > 0)
        --m_waits;
    emit changed();
}

HttpProgressPtr LoadModel::followTransfer()
{
    QPointer<LoadModel> self(this);
    // A transfer that ends is taken off at once, not at the next reading.
    HttpProgressPtr progress(new HttpProgress, [self](HttpProgress *p) {
        delete p;
        if (self)
            QMetaObject::invokeMethod(self.data(), &LoadModel::measure, Qt::QueuedConnection);
    });
    Transfer t{progress, {}, {}};
    t.since.start();
    m_transfers.append(t);
    if (!m_meter.isActive())
        m_meter.start();
    return progress;
}

void LoadModel::measure()
{
    std::optional<TransferAmount> amount;
    bool allSending = true;
    for (qsizetype i = m_transfers.size() - 1; i >= 0; --i) {
        Transfer &t = m_transfers[i];
        const HttpProgressPtr p = t.progress.lock();
        if (!p) {
            m_transfers.removeAt(i);
            continue;
        }
        // A body still going out is the transfer's part the user waits for,
        // counted from the start; after it the reply, counted from its first
        // bytes (a server still at work has moved nothing to tell, and a
        // reply that comes at once after it is no long transfer).
        const bool sending = p->sendTotal > 0 && p->sent < p->sendTotal;
        if (sending) {
            if (t.since.elapsed() < kAmountAfter.count())
                continue;
        } else {
            if (p->received == 0 && p->receiveTotal < 0)
                continue;
            if (!t.receiving.isValid())
                t.receiving.start();
            if (t.receiving.elapsed() < kAmountAfter.count())
                continue;
        }
        const qint64 done = sending ? p->sent : p->received;
        const qint64 total = sending ? p->sendTotal : p->receiveTotal;
        if (!amount)
            amount = TransferAmount{sending, 0, 0};
        allSending = allSending && sending;
        amount->done += done;
        amount->total = (amount->total < 0 || total < 0) ? -1 : amount->total + total;
    }
    if (amount)
        amount->sending = allSending;
    if (m_transfers.isEmpty())
        m_meter.stop();
    if (amount == m_amount)
        return;
    m_amount = amount;
    emit amountChanged();
}

QString transferAmountText(const TransferAmount &amount)
{
    static const std::array<const char16_t *, 4> units{u"Б", u"КБ", u"МБ", u"ГБ"};
    const qint64 largest = qMax(amount.done, amount.total);
    int unit = 0;
    double scale = 1;
    while (unit + 1 < int(units.size()) && largest >= scale * 1024) {
        scale *= 1024;
        ++unit;
    }
    QLocale ru(QLocale::Russian, QLocale::Russia);
    ru.setNumberOptions(QLocale::OmitGroupSeparator);
    const int decimals = unit == 0 ? 0 : 1;
    auto number = [&](qint64 bytes) { return ru.toString(double(bytes) / scale, 'f', decimals); };
    QString text = amount.sending ? QStringLiteral("Отправлено ") : QStringLiteral("Получено ");
    text += number(amount.done);
    if (amount.total >= 0)
        text += QStringLiteral(" из ") + number(amount.total);
    return text + u' ' + QString::fromUtf16(units[size_t(unit)]);
}
