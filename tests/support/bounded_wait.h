#pragma once

#include <QEventLoop>
#include <QTimer>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <type_traits>

// How long a test waits for one step before it fails (far below the test
// runner's watchdog, far above any step that works).
inline constexpr int kStepBoundMs = 20000;

namespace bounded_wait_detail {

template <typename T>
struct Outcome {
    std::optional<T> value;
    bool done = false;
    QEventLoop *loop = nullptr;
};
template <>
struct Outcome<void> {
    bool done = false;
    QEventLoop *loop = nullptr;
};

template <typename T>
QCoro::Task<> run(std::shared_ptr<Outcome<T>> out, QCoro::Task<T> task)
{
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
    } else {
        T value = co_await std::move(task);
        out->value = std::move(value);
    }
    out->done = true;
    if (out->loop)
        out->loop->quit();
}

} // namespace bounded_wait_detail

// Runs the event loop until the task ends or ms pass. A task with a result
// gives it (nothing when it did not end); one without gives whether it ended.
// A task that did not end runs on unobserved; the test fails on the answer.
template <typename T>
auto finishWithin(QCoro::Task<T> task, int ms = kStepBoundMs)
{
    auto out = std::make_shared<bounded_wait_detail::Outcome<T>>();
    QCoro::Task<> runner = bounded_wait_detail::run<T>(out, std::move(task));
    if (!out->done) {
        QEventLoop loop;
        out->loop = &loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        out->loop = nullptr;
    }
    if constexpr (std::is_void_v<T>)
        return out->done;
    else
        return out->value;
}

// The result of a task that must end within its bound, as name; a task that
// does not end fails the test function it is used in.
#define AWAIT_RESULT(name, expr)                                                                                       \
    const auto name##Ended = finishWithin(expr);                                                                       \
    QVERIFY2(name##Ended, "the step did not end");                                                                     \
    const auto &name = *name##Ended
