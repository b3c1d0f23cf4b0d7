#pragma once
// Numbers read from the start of a text (group files, station replies, INI values, the
// chooser's answers), and the rounding of halves to even that they and the layout use.

#include <QString>
#include <QStringView>
#include <QtGlobal>

// The number at the start of a text: leading blanks (by default space, tab, CR and LF), an
// optional sign, digits, and a fraction only where a digit follows the point.
struct LeadingNumber {
    bool negative = false;
    QStringView whole;    // the digits before the point, "" when none
    QStringView fraction; // the digits behind the point, "" when none

    // With its fraction; 0 when there are no digits.
    double value() const;
    // The whole digits only (the fraction is cut off), saturated to low..high.
    qint64 wholeValue(qint64 low, qint64 high) const;
    // Whether any digit, before or behind the point, is not 0.
    bool nonZero() const;
};
LeadingNumber scanLeadingNumber(QStringView text, QStringView blanks = u" \t\r\n");

// The nearest whole number, halves to the even neighbour, independent of the floating-point
// rounding mode in force. Infinities and NaN come back as they are.
double roundHalfEven(double value);
// The same, saturated to low..high (NaN gives 0 clamped).
qint32 roundHalfEven(double value, qint32 low, qint32 high);

// scanLeadingNumber(text).value().
double leadingNumber(QStringView text);
// leadingNumber, rounded half to even and saturated to low..high.
qint32 leadingInteger(QStringView text, qint32 low, qint32 high);
// The same, saturated to the 32-bit range.
qint32 leadingInt32(QStringView text);

// A count with a comma between each group of three digits ("2,100"), whatever the locale.
QString groupedCount(qint64 count);
