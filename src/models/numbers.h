#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Decimal number in floating-point notation (white space around, "NaN",
// "Infinity"); nothing for "" or another text.
std::optional<double> parseDecimal(const QString &text);
// A size of a form (its "Width" or "Height"): a decimal number that is
// finite, held within +-kMaxFormSize; nothing otherwise.
inline constexpr double kMaxFormSize = 1'000'000;
std::optional<double> parseSize(const QString &text);
// Whole decimal number with an optional sign; nothing otherwise.
std::optional<qint64> parseWhole(const QString &text);
