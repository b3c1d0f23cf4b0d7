/*
 * Turns the number at the start of a text into a double or a bounded qint32, ignoring whatever
 * follows it. Short whole numbers are summed digit by digit; other input goes through
 * std::from_chars, and the integer functions then round and clamp that double. Text without a
 * leading number counts as 0 before clamping.
 */
#include "leadingnumber.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

double leadingNumber(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const auto isDigit = [&](qsizetype k) { return k < n && text[k] >= u'0' && text[k] <= u'9'; };
    // The common case, a short whole number: exact in a double without a conversion.
    {
        qsizetype k = i;
        qint64 whole = 0;
        // Fifteen digits stay below 2^53, so the double is exact; a sixteenth sends the text the
        // long way.
        while (isDigit(k) && k - i < 15)
            whole = whole * 10 + (text[k++].unicode() - u'0');
        // "12." and "1e5" end here as 12 and 1, but "12.5" goes on.
        if (k > i && !isDigit(k) && !(k < n && text[k] == u'.' && isDigit(k + 1)))
            return negative ? -double(whole) : double(whole);
    }
    std::string digits;
    while (isDigit(i))
        digits.push_back(char(text[i++].unicode()));
    if (i < n && text[i] == u'.' && isDigit(i + 1)) {
        digits.push_back('.');
        ++i;
        while (isDigit(i))
            digits.push_back(char(text[i++].unicode()));
    }
    if (digits.empty())
        return 0.0;
    // ".5" becomes "0.5", so the whole-number part below is never empty.
    if (digits.front() == '.')
        digits.insert(digits.begin(), '0');
    double value = 0.0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large, or a fraction too small for a double: decided by the whole-number part.
        const std::string whole = digits.substr(0, digits.find('.'));
        value =
            whole.find_first_not_of('0') == std::string::npos ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

qint32 roundHalfEven(double value, qint32 low, qint32 high) {
    // NaN fails both range tests below and would reach the integer cast, which is undefined for
    // it.
    if (std::isnan(value))
        return qBound(low, 0, high);
    if (value <= double(low))
        return low;
    if (value >= double(high))
        return high;
    const double floorValue = std::floor(value);
    if (floorValue == value)
        return static_cast<qint32>(value);
    const double rest = value - floorValue;
    double rounded = floorValue;
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5, with floor -3, gives -2.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(floorValue, 2.0) != 0.0))
        rounded = floorValue + 1.0;
    return qBound(low, static_cast<qint32>(rounded), high);
}

qint32 leadingInteger(QStringView text, qint32 low, qint32 high) {
    // The common case, up to nine digits with no fraction behind them (blanks, sign and
    // anything else go the long way): no rounding to do.
    const qsizetype n = text.size();
    qsizetype i = 0;
    qint32 whole = 0;
    while (i < n && i < 9 && text[i] >= u'0' && text[i] <= u'9')
        whole = whole * 10 + (text[i++].unicode() - u'0');
    // Nine digits reach at most 999999999, which fits a qint32. A tenth digit or a point takes the
    // long way.
    if (i > 0 && (i == n || (!(text[i] >= u'0' && text[i] <= u'9') && text[i] != u'.')))
        return qBound(low, whole, high);
    return roundHalfEven(leadingNumber(text), low, high);
}

qint32 leadingInt32(QStringView text) {
    // Out-of-range numbers stop at the limits: "3000000000" gives 2147483647.
    return leadingInteger(text, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
}
