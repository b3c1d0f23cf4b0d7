// The one scanner of leading numbers and the one rounding of halves to even, over the cases each
// of their readers relies on: group files and station replies (value, rounded), INI numbers
// (whole digits, saturated), the close-after-take switch (any digit not 0), the chooser's
// answers (whole digits), and the layout's twips.
#include <QString>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "support/numbers.h"

namespace {

struct ScanCase {
    const char16_t* text;
    double value; // value()
    qint64 whole; // wholeValue(-1000, 1000)
    bool nonZero; // nonZero()
};

const ScanCase kScanCases[] = {
    {u"12", 12, 12, true},
    {u"  -7x", -7, -7, true},
    {u"\t+3", 3, 3, true},
    {u"\r\n4", 4, 4, true},
    {u"12.7", 12.7, 12, true},
    {u"-12.7", -12.7, -12, true},
    {u".5", 0.5, 0, true},
    {u"-.5", -0.5, 0, true},
    {u"5.", 5, 5, true},
    {u"0.x", 0, 0, false},
    {u"..5", 0, 0, false},
    {u"0.0.1", 0, 0, false},
    {u"1e5", 1, 1, true},
    {u"007", 7, 7, true},
    {u"0.000", 0, 0, false},
    {u"-0.01", -0.01, 0, true},
    {u"", 0, 0, false},
    {u"+", 0, 0, false},
    {u"- 5", 0, 0, false},
    {u"True", 0, 0, false},
    {u"\v5", 0, 0, false},
    {u"99999999999999999999", 1e20, 1000, true},
    {u"-99999999999999999999", -1e20, -1000, true},
    {u"1.9999999999999999999", 2, 1, true},
};

} // namespace

TEST(Numbers, ScannerReadsEveryCallersCases) {
    for (const ScanCase& c : kScanCases) {
        const QStringView text(c.text);
        const LeadingNumber number = scanLeadingNumber(text);
        EXPECT_EQ(number.value(), c.value) << text.toString().toStdString();
        EXPECT_EQ(leadingNumber(text), c.value) << text.toString().toStdString();
        EXPECT_EQ(number.wholeValue(-1000, 1000), c.whole) << text.toString().toStdString();
        EXPECT_EQ(number.nonZero(), c.nonZero) << text.toString().toStdString();
    }
}

TEST(Numbers, ScannerEdges) {
    // Beyond a double: decided by the whole part; a fraction too small is 0.
    EXPECT_TRUE(std::isinf(leadingNumber(QString(QStringLiteral("1") + QString(400, QLatin1Char('0'))))));
    EXPECT_EQ(
        leadingNumber(QString(QStringLiteral("0.") + QString(400, QLatin1Char('0')) + QLatin1Char('1'))),
        0.0);
    EXPECT_TRUE(std::signbit(leadingNumber(u"-0")));
    EXPECT_FALSE(std::signbit(leadingNumber(u"-")));
    // The blanks skipped are the caller's: the close-after-take switch skips spaces and tabs only.
    EXPECT_TRUE(scanLeadingNumber(u" \t1", u" \t").nonZero());
    EXPECT_FALSE(scanLeadingNumber(u"\r1", u" \t").nonZero());
    EXPECT_FALSE(scanLeadingNumber(u"\n1", u" \t").nonZero());
    // The INI reader trims first and then takes the whole digits of the full 64-bit range.
    EXPECT_EQ(scanLeadingNumber(QStringLiteral("\v 42").trimmed()).wholeValue(INT32_MIN, INT32_MAX), 42);
    EXPECT_EQ(scanLeadingNumber(u"4294967296").wholeValue(INT32_MIN, INT32_MAX), INT32_MAX);
    EXPECT_EQ(scanLeadingNumber(u"-4294967296").wholeValue(INT32_MIN, INT32_MAX), INT32_MIN);
}

TEST(Numbers, RoundedLeadingIntegers) {
    struct Case {
        const char16_t* text;
        qint32 low, high, expected;
    };
    const Case cases[] = {
        {u"2.5", 0, 100, 2},
        {u"3.5", 0, 100, 4},
        {u"-2.5", -100, 100, -2},
        {u"2.51", 0, 100, 3},
        {u"40000", 0, 32767, 32767},
        {u"-3", 0, 32767, 0},
        {u"123456789", 0, 1000, 1000},
        {u"1234567890", INT32_MIN, INT32_MAX, 1234567890},
        {u"99999999999", INT32_MIN, INT32_MAX, INT32_MAX},
        {u"x", 5, 10, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(leadingInteger(c.text, c.low, c.high), c.expected)
            << QStringView(c.text).toString().toStdString();
}

TEST(Numbers, HalvesGoToTheEvenNeighbour) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in, out;
    };
    const Case cases[] = {{0.5, 0},           {1.5, 2},    {2.5, 2},    {-0.5, 0}, {-1.5, -2},
                          {-2.5, -2},         {0.4999, 0}, {0.5001, 1}, {7, 7},    {-7, -7},
                          {1e15 + 0.5, 1e15}, {inf, inf},  {-inf, -inf}};
    for (const Case& c : cases)
        EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
    EXPECT_TRUE(std::isnan(roundHalfEven(nan)));

    struct Saturated {
        double in;
        qint32 low, high, out;
    };
    const Saturated saturated[] = {
        {nan, INT32_MIN, INT32_MAX, 0},
        {nan, 1, 9, 1},
        {inf, 0, 9, 9},
        {-inf, 0, 9, 0},
        {1e300, 0, 32767, 32767},
        {32766.5, 0, 32767, 32766},
        {32767.5, 0, 32767, 32767},
        {-0.4, 0, 9, 0},
        {2147483647.5, INT32_MIN, INT32_MAX, INT32_MAX},
        {-2147483648.5, INT32_MIN, INT32_MAX, INT32_MIN},
        {4.5, INT32_MIN, INT32_MAX, 4},
    };
    for (const Saturated& c : saturated)
        EXPECT_EQ(roundHalfEven(c.in, c.low, c.high), c.out) << c.in;
}
