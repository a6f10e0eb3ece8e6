#include "models/numbers.h"

#include <QStringView>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Digits with an optional fraction and exponent: "12", "1.", ".5", "1.5e-3".
bool isPlainNumber(QStringView s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    qsizetype digits = 0;
    while (i < n && isDigit(s[i]))
        ++i, ++digits;
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        qsizetype exp = 0;
        while (i < n && isDigit(s[i]))
            ++i, ++exp;
        if (exp == 0)
            return false;
    }
    return i == n;
}

// The power of ten of the first significant digit of a plain number that is not zero.
qint64 decimalPower(QStringView s)
{
    const qsizetype e = s.indexOf(u'e', 0, Qt::CaseInsensitive);
    const QStringView mantissa = e < 0 ? s : s.left(e);
    const qsizetype point = mantissa.indexOf(u'.');
    qint64 power = point < 0 ? mantissa.size() : point;
    for (const QChar c : mantissa) {
        if (c == u'.')
            continue;
        --power;
        if (c != u'0')
            break;
    }
    if (e < 0)
        return power;
    bool ok = false;
    const qint64 exponent = s.mid(e + 1).toLongLong(&ok);
    // An exponent too long for a whole number: only its sign counts.
    const qint64 huge = qint64(1) << 40;
    return power + (ok ? qBound(-huge, exponent, huge) : (s.at(e + 1) == u'-' ? -huge : huge));
}
} // namespace

std::optional<double> parseDecimal(const QString &text)
{
    QStringView body = QStringView(text).trimmed();
    if (body.isEmpty())
        return std::nullopt;
    double sign = 1;
    if (body.front() == u'+' || body.front() == u'-') {
        sign = body.front() == u'-' ? -1 : 1;
        body = body.mid(1);
    }
    if (body == u"NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (body == u"Infinity")
        return sign * std::numeric_limits<double>::infinity();
    if (!isPlainNumber(body))
        return std::nullopt;
    if (body.size() <= 15 && std::all_of(body.begin(), body.end(), isDigit)) {
        // A whole number of up to 15 digits is exact in a double: read it
        // without toDouble()'s locale machinery.
        double whole = 0;
        for (const QChar c : body)
            whole = whole * 10 + (c.unicode() - u'0');
        return sign * whole;
    }
    bool ok = false;
    const double v = body.toDouble(&ok);
    if (!ok) // out of range: too large, or too close to zero
        return sign * (decimalPower(body) > 0 ? std::numeric_limits<double>::infinity() : 0.0);
    return sign * v;
}

std::optional<double> parseSize(const QString &text)
{
    const auto v = parseDecimal(text);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return std::clamp(*v, -kMaxFormSize, kMaxFormSize);
}

std::optional<qint64> parseWhole(const QString &text)
{
    QStringView t = QStringView(text).trimmed();
    QStringView digits = (t.startsWith(u'+') || t.startsWith(u'-')) ? t.mid(1) : t;
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isDigit))
        return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}
