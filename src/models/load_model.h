#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "models/http_factory/http_send.h"

class AppContext;

// What the long transfers under way have moved, together.
struct TransferAmount {
    bool sending = false; // request bodies still going out (else replies coming in)
    qint64 done = 0;
    qint64 total = -1; // -1 when a length is not known
    bool operator==(const TransferAmount &) const = default;
};

// "Получено 12,4 из 30,0 МБ", "Отправлено 3,1 МБ": one unit for both numbers.
QString transferAmountText(const TransferAmount &amount);

// The busy flag of the form engine: how many waits the user made are under
// way (a request and the handling of its reply). It is set while any runs,
// so overlapping exchanges keep it until the last one ends.
class LoadModel final : public QObject {
    Q_OBJECT
public:
    explicit LoadModel(AppContext *context = nullptr, QObject *parent = nullptr);

    bool isBlocked() const { return m_waits > 0; }
    int waits() const { return m_waits; }

    // One wait more, one wait fewer (never below none); both notify even
    // when the flag keeps its value.
    void blocked();
    void unblocked();

    // A request to follow: what it moves counts for the amount once its body
    // has gone out for kAmountAfter, or its reply has come in for as long,
    // until the progress given is let go.
    HttpProgressPtr followTransfer();
    // What the transfers that ran that long have moved; none when none runs.
    const std::optional<TransferAmount> &amount() const { return m_amount; }
    QString amountText() const { return m_amount ? transferAmountText(*m_amount) : QString(); }

    static constexpr std::chrono::milliseconds kAmountAfter{1000};
    // How often the amount is read while transfers run.
    static constexpr std::chrono::milliseconds kAmountEvery{250};

signals:
    void changed();
    void amountChanged();

private:
    struct Transfer {
        std::weak_ptr<HttpProgress> progress;
        QElapsedTimer since;     // the request's start
        QElapsedTimer receiving; // the first reading that saw its reply come
    };
    void measure();

    AppContext *m_context;
    int m_waits = 0;
    QList<Transfer> m_transfers;
    QTimer m_meter;
    std::optional<TransferAmount> m_amount;
};

// One wait of the busy flag, ended once: by release() or when the hold goes.
class BusyHold final {
public:
    BusyHold() = default;
    explicit BusyHold(LoadModel *load) : m_load(load)
    {
        if (m_load)
            m_load->blocked();
    }
    ~BusyHold() { release(); }
    BusyHold(BusyHold &&other) noexcept : m_load(std::exchange(other.m_load, nullptr)) {}
    BusyHold &operator=(BusyHold &&other) noexcept
    {
        if (this != &other) {
            release();
            m_load = other.m_load;
            other.m_load = nullptr;
        }
        return *this;
    }
    BusyHold(const BusyHold &) = delete;
    BusyHold &operator=(const BusyHold &) = delete;

    bool held() const { return !m_load.isNull(); }
    void release()
    {
        if (QPointer<LoadModel> load = std::exchange(m_load, nullptr))
            load->unblocked();
    }

private:
    QPointer<LoadModel> m_load;
};
