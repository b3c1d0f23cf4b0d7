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
    std::string digits;
    const auto isDigit = [&](qsizetype k) { return k < n && text[k] >= u'0' && text[k] <= u'9'; };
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
    if (std::isnan(value))
        return qBound(low, 0, high);
    if (value <= double(low))
        return low;
    if (value >= double(high))
        return high;
    const double floorValue = std::floor(value);
    const double rest = value - floorValue;
    double rounded = floorValue;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(floorValue, 2.0) != 0.0))
        rounded = floorValue + 1.0;
    return qBound(low, static_cast<qint32>(rounded), high);
}

qint32 leadingInt32(QStringView text) {
    return roundHalfEven(leadingNumber(text), std::numeric_limits<qint32>::min(),
                         std::numeric_limits<qint32>::max());
}
