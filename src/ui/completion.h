#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QVariant>

#include <coroutine>
#include <memory>
#include <vector>

// A result that is resolved exactly once and can be awaited by any number of
// coroutines. Waiters resume from the event loop, never inside resolve(), so
// the code that resolves (often a widget's own event handler) finishes first.
class Completion final {
public:
    bool isDone() const { return m_done; }
    QVariant value() const { return m_value; }

    // Returns false when it was resolved before; the first value stays.
    bool resolve(const QVariant &value = {})
    {
        if (m_done)
            return false;
        m_done = true;
        m_value = value;
        auto waiters = std::move(m_waiters);
        m_waiters.clear();
        for (auto h : waiters)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
        return true;
    }

    struct Awaiter {
        std::shared_ptr<Completion> c;
        bool await_ready() const noexcept { return c->m_done; }
        void await_suspend(std::coroutine_handle<> h) { c->m_waiters.push_back(h); }
        QVariant await_resume() const { return c->m_value; }
    };

private:
    bool m_done = false;
    QVariant m_value;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// Handle to a pending result: `QVariant v = co_await result;`
class PendingResult final {
public:
    PendingResult() : m_c(std::make_shared<Completion>()) {}
    explicit PendingResult(std::shared_ptr<Completion> c) : m_c(std::move(c)) {}

    bool isDone() const { return m_c->isDone(); }
    QVariant value() const { return m_c->value(); }
    bool resolve(const QVariant &v = {}) const { return m_c->resolve(v); }
    Completion::Awaiter operator co_await() const { return Completion::Awaiter{m_c}; }

private:
    std::shared_ptr<Completion> m_c;
};
