#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

// QCoro::waitFor never returns when the task throws; this one hands the
// exception back to the test instead.
namespace detail {
template <typename T>
QCoro::Task<std::pair<std::optional<T>, std::exception_ptr>> catching(QCoro::Task<T> task)
{
    std::exception_ptr error;
    try {
        T value = co_await std::move(task);
        co_return std::pair<std::optional<T>, std::exception_ptr>{std::move(value), nullptr};
    } catch (...) {
        error = std::current_exception();
    }
    co_return std::pair<std::optional<T>, std::exception_ptr>{std::nullopt, error};
}

struct Failure {
    std::exception_ptr error;
};

inline QCoro::Task<Failure> catchingVoid(QCoro::Task<> task)
{
    Failure failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure.error = std::current_exception();
    }
    co_return failure;
}
} // namespace detail

template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    auto result = QCoro::waitFor(detail::catching(std::move(task)));
    if (result.second)
        std::rethrow_exception(result.second);
    return std::move(*result.first);
}

inline void awaitTask(QCoro::Task<> task)
{
    if (auto failure = QCoro::waitFor(detail::catchingVoid(std::move(task))); failure.error)
        std::rethrow_exception(failure.error);
}
