/*
 * Reads the number at the start of a text and rounds or limits it to the range a caller wants. One
 * scan splits the text into a sign, whole digits and fraction digits, and the conversions then
 * work from those pieces. Text without a leading number counts as zero, and whatever follows the
 * number is ignored. A separate helper writes counts with thousands separators.
 */
#include "numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Only ASCII digits pass, because the conversions subtract '0' or narrow each character to char;
// QChar::isDigit would also let through digits of other scripts.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

LeadingNumber scanLeadingNumber(QStringView text, QStringView blanks) {
    LeadingNumber out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && blanks.contains(text[i]))
        ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        out.negative = text[i] == u'-';
        ++i;
    }
    const qsizetype wholeStart = i;
    while (i < n && isDigit(text[i]))
        ++i;
    out.whole = text.sliced(wholeStart, i - wholeStart);
    // A point counts only with a digit behind it: "12." leaves the fraction empty, while "-.5"
    // gives an empty whole part and fraction "5".
    if (i + 1 < n && text[i] == u'.' && isDigit(text[i + 1])) {
        const qsizetype fractionStart = ++i;
        while (i < n && isDigit(text[i]))
            ++i;
        out.fraction = text.sliced(fractionStart, i - fractionStart);
    }
    return out;
}

double LeadingNumber::value() const {
    // The common case, a short whole number: exact in a double without a conversion.
    if (fraction.isEmpty() && !whole.isEmpty() && whole.size() <= 15) {
        qint64 digits = 0;
        for (const QChar c : whole)
            digits = digits * 10 + (c.unicode() - u'0');
        return negative ? -double(digits) : double(digits);
    }
    std::string digits;
    for (const QChar c : whole)
        digits.push_back(char(c.unicode()));
    if (!fraction.isEmpty()) {
        digits.push_back('.');
        for (const QChar c : fraction)
            digits.push_back(char(c.unicode()));
    }
    if (digits.empty())
        return 0.0;
    if (digits.front() == '.')
        digits.insert(digits.begin(), '0');
    double result = 0.0;
    // from_chars ignores the locale and leaves result untouched when the value is out of range, so
    // that case must set it itself.
    const auto converted = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    if (converted.ec == std::errc::result_out_of_range) {
        // Too large, or a fraction too small for a double: decided by the whole-number part.
        const std::string wholeDigits = digits.substr(0, digits.find('.'));
        result = wholeDigits.find_first_not_of('0') == std::string::npos
                     ? 0.0
                     : std::numeric_limits<double>::infinity();
    }
    return negative ? -result : result;
}

qint64 LeadingNumber::wholeValue(qint64 low, qint64 high) const {
    qint64 result = 0;
    for (const QChar c : whole) {
        // Adding stops once high is passed: with high 100, "98765" grows 9, 98, 987 and is then
        // clamped to 100.
        if (result <= high)
            result = result * 10 + (c.unicode() - '0');
    }
    if (negative)
        result = -result;
    return std::clamp(result, low, high);
}

// Looks at the digits, so a fraction too small for a double still counts as non-zero although
// value() gives 0.
bool LeadingNumber::nonZero() const {
    const auto notZero = [](QChar c) { return c != u'0'; };
    return std::any_of(whole.begin(), whole.end(), notZero) ||
           std::any_of(fraction.begin(), fraction.end(), notZero);
}

double roundHalfEven(double value) {
    const double down = std::floor(value);
    const double fraction = value - down;
    if (fraction > 0.5)
        return down + 1;
    if (fraction < 0.5)
        return down;
    // Exact halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2.
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

qint32 roundHalfEven(double value, qint32 low, qint32 high) {
    if (std::isnan(value))
        return qBound(low, 0, high);
    const double rounded = roundHalfEven(value);
    // The limits are compared as doubles before the cast, since casting an infinite or too large
    // value is undefined.
    if (rounded <= double(low))
        return low;
    if (rounded >= double(high))
        return high;
    return static_cast<qint32>(rounded);
}

double leadingNumber(QStringView text) {
    return scanLeadingNumber(text).value();
}

qint32 leadingInteger(QStringView text, qint32 low, qint32 high) {
    // The common case, up to nine digits with no fraction behind them (blanks, sign and
    // anything else go the long way): no rounding to do.
    const qsizetype n = text.size();
    qsizetype i = 0;
    qint32 whole = 0;
    while (i < n && i < 9 && isDigit(text[i]))
        whole = whole * 10 + (text[i++].unicode() - u'0');
    // A tenth digit or a point takes the long way, so "12.5" is rounded to 12 there.
    if (i > 0 && (i == n || (!isDigit(text[i]) && text[i] != u'.')))
        return qBound(low, whole, high);
    return roundHalfEven(leadingNumber(text), low, high);
}

qint32 leadingInt32(QStringView text) {
    return leadingInteger(text, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
}

QString groupedCount(qint64 count) {
    const bool negative = count < 0;
    QString digits = QString::number(count);
    // Dropping the sign from the text also works for the smallest qint64, which cannot be negated.
    if (negative)
        digits.remove(0, 1);
    // Working from the right keeps the remaining positions valid: 1234567 becomes 1234,567, then
    // 1,234,567.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}
