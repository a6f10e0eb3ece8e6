/*
 * Carries an optional user message and details as an exception, with the combined text prepared at
 * construction.
 */
#pragma once

#include <QString>

#include <exception>
#include <optional>

// The package's error: a message for the user (may be absent) and details.
class ApiResponseException : public std::exception {
public:
    ApiResponseException(std::optional<QString> message, QString exception)
        : message(std::move(message)), exception(std::move(exception)), m_what(toString().toStdString())
    {}

    std::optional<QString> message;
    QString exception;

    QString toString() const
    {
        return QStringLiteral("ApiResponseException. ") + message.value_or(QStringLiteral("null")) + QLatin1Char(' ') +
               exception;
    }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    // Stored so that what() can return a lasting pointer; declared last because toString() reads
    // the two members above, which must be initialised first.
    std::string m_what;
};
