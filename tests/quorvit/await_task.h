#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "data_parsers/result.h"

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

// The value of a step that should have succeeded; its failure is thrown, so
// the test fails with the failure's text.
template <typename T>
T valueOf(Result<T> result)
{
    if (!result)
        throw std::runtime_error((result.error() + QLatin1Char(' ') + result.details()).toStdString());
    return std::move(result).value();
}

inline void valueOf(const Result<> &result)
{
    if (!result)
        throw std::runtime_error((result.error() + QLatin1Char(' ') + result.details()).toStdString());
}

template <typename T>
T awaitValue(QCoro::Task<Result<T>> task)
{
    return valueOf(awaitTask(std::move(task)));
}

// The failure of a step that should fail; a success is the failure "no error".
template <typename T>
Failure awaitFailure(QCoro::Task<Result<T>> task)
{
    const Result<T> result = awaitTask(std::move(task));
    if (result)
        return Failure{QStringLiteral("no error"), QStringLiteral("the call succeeded")};
    return result.failureOf();
}
