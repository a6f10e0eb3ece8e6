#pragma once

#include <QObject>
#include <QPointer>

class AppContext;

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

signals:
    void changed();

private:
    AppContext *m_context;
    int m_waits = 0;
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
    BusyHold(BusyHold &&other) noexcept : m_load(other.m_load) { other.m_load = nullptr; }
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
