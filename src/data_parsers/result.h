#pragma once

#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

// Why a step failed: the text a user is shown (or a caller builds its own
// message from) and, where there is one, the cause behind it.
struct Failure {
    QString message;
    QString details;
};

// What a step that can fail returns: its value, or the failure. Never thrown.
// A failure converts to any Result, so a function writes
// `return Failure{u"…"_s};` whatever it returns on success.
template <class T = void>
class Result final {
public:
    Result(T value) : m_value(std::move(value)) {} // NOLINT: a value is a success
    Result(Failure failure) : m_failure(std::move(failure)) {} // NOLINT: so is a failure a result
    // Before anything was done: a failure that says nothing.
    Result() : m_failure(Failure{}) {}

    static Result success(T value) { return Result(std::move(value)); }
    static Result failure(QString message, QString details = {})
    {
        return Result(Failure{std::move(message), std::move(details)});
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    const T &operator*() const & { return *m_value; }
    T &operator*() & { return *m_value; }
    const T *operator->() const { return &*m_value; }
    T *operator->() { return &*m_value; }
    // The value, or otherwise when it failed.
    T valueOr(T otherwise) const & { return ok() ? *m_value : std::move(otherwise); }

    // The failure's message and cause; empty on success.
    QString error() const { return m_failure ? m_failure->message : QString(); }
    QString details() const { return m_failure ? m_failure->details : QString(); }
    const Failure &failureOf() const { return *m_failure; }

private:
    std::optional<T> m_value;
    std::optional<Failure> m_failure;
};

// A step with no value: success by default.
template <>
class Result<void> final {
public:
    Result() = default;
    Result(Failure failure) : m_failure(std::move(failure)) {} // NOLINT: a failure is a result

    static Result success() { return {}; }
    static Result failure(QString message, QString details = {})
    {
        return Result(Failure{std::move(message), std::move(details)});
    }

    bool ok() const { return !m_failure.has_value(); }
    explicit operator bool() const { return ok(); }

    QString error() const { return m_failure ? m_failure->message : QString(); }
    QString details() const { return m_failure ? m_failure->details : QString(); }
    const Failure &failureOf() const { return *m_failure; }

private:
    std::optional<Failure> m_failure;
};
