#pragma once

#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

// What kind of failure it is: code tells failures apart by their kind,
// never by their text.
enum class FailureKind {
    Failed,       // the step failed; its message says why
    SessionEnded, // the session ended (signed out) before the step was done
    Gone,         // the object that ran the step was deleted meanwhile
    Cancelled,    // ended by the client
    NoReply,      // no reply came: no connection, silence, a broken or closed connection
    Refused,      // refused before it was sent (a bad header, no client)
    TooLarge,     // the reply was over the size bound
    Certificate,  // TLS: the server's certificate refused, a client certificate or an old version asked for
    Proxy,        // the proxy refused its credentials or the connection
};

// Why a step failed: its kind, the text a user is shown (or a caller builds
// its own message from) and, where there is one, the cause behind it (what
// the log and the developer drawer show). There is no failure without its
// message.
struct Failure {
    explicit Failure(QString message, QString details = {}) : message(std::move(message)), details(std::move(details))
    {}
    Failure(FailureKind kind, QString message, QString details = {})
        : kind(kind), message(std::move(message)), details(std::move(details))
    {}

    // What the log and the developer drawer show: the cause, or the message
    // where there is none.
    const QString &drawerText() const { return details.isEmpty() ? message : details; }

    FailureKind kind = FailureKind::Failed;
    QString message;
    QString details;
};

namespace result_detail {
// Reading the value of a failure (or the failure of a success) is a fault
// in the caller: it stops the program in every build type, with the
// failure's message on the standard error stream.
[[noreturn]] void misread(const char *what, const QString &message);
} // namespace result_detail

// What a step that can fail returns: its value, or the failure. Never thrown.
// A failure converts to any Result, so a function writes
// `return Failure{u"…"_s};` whatever it returns on success. A step whose
// failure says more than a message gives its own failure type, derived from
// Failure, as E.
template <class T = void, class E = Failure>
class Result final {
    static_assert(std::is_base_of_v<Failure, E>, "a result's failure is a Failure");

public:
    Result(T value) : m_value(std::move(value)) {}       // NOLINT: a value is a success
    Result(E failure) : m_failure(std::move(failure)) {} // NOLINT: so is a failure a result

    static Result success(T value) { return Result(std::move(value)); }
    static Result failure(QString message, QString details = {}) requires std::is_same_v<E, Failure>
    {
        return Result(Failure{std::move(message), std::move(details)});
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return checked(); }
    T &value() & { return checked(); }
    T &&value() && { return std::move(checked()); }
    const T &operator*() const & { return checked(); }
    T &operator*() & { return checked(); }
    const T *operator->() const { return &checked(); }
    T *operator->() { return &checked(); }
    // The value, or otherwise when it failed.
    T valueOr(T otherwise) const & { return ok() ? *m_value : std::move(otherwise); }

    // The failure's message and cause; empty on success.
    QString error() const { return m_failure ? m_failure->message : QString(); }
    QString details() const { return m_failure ? m_failure->details : QString(); }
    // What the log and the developer drawer show of the failure; empty on success.
    QString drawerText() const { return m_failure ? m_failure->drawerText() : QString(); }
    // A failure of that kind (never a success).
    bool failedAs(FailureKind kind) const { return m_failure && m_failure->kind == kind; }
    const E &failureOf() const
    {
        if (!m_failure)
            result_detail::misread("the failure of a success", QString());
        return *m_failure;
    }

private:
    const T &checked() const
    {
        if (!m_value)
            result_detail::misread("the value of a failure", m_failure->message);
        return *m_value;
    }
    T &checked()
    {
        if (!m_value)
            result_detail::misread("the value of a failure", m_failure->message);
        return *m_value;
    }

    std::optional<T> m_value;
    std::optional<E> m_failure;
};

// A step with no value: a success unless it holds a failure.
template <class E>
class Result<void, E> final {
    static_assert(std::is_base_of_v<Failure, E>, "a result's failure is a Failure");

public:
    Result() = default;
    Result(E failure) : m_failure(std::move(failure)) {} // NOLINT: a failure is a result

    static Result success() { return {}; }
    static Result failure(QString message, QString details = {}) requires std::is_same_v<E, Failure>
    {
        return Result(Failure{std::move(message), std::move(details)});
    }

    bool ok() const { return !m_failure.has_value(); }
    explicit operator bool() const { return ok(); }

    QString error() const { return m_failure ? m_failure->message : QString(); }
    QString details() const { return m_failure ? m_failure->details : QString(); }
    QString drawerText() const { return m_failure ? m_failure->drawerText() : QString(); }
    bool failedAs(FailureKind kind) const { return m_failure && m_failure->kind == kind; }
    const E &failureOf() const
    {
        if (!m_failure)
            result_detail::misread("the failure of a success", QString());
        return *m_failure;
    }

private:
    std::optional<E> m_failure;
};
