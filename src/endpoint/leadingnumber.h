#pragma once
// Numbers read from the start of a text, the way group files and station replies write them.

#include <QStringView>
#include <QtGlobal>

// The decimal number at the start of text: leading white space skipped, an optional sign,
// digits with an optional fraction. 0 when the text does not start with a number.
double leadingNumber(QStringView text);
// Nearest integer, halves to the even neighbour, saturated to low..high (NaN gives 0 clamped).
qint32 roundHalfEven(double value, qint32 low, qint32 high);
// Both together, saturated to low..high.
qint32 leadingInteger(QStringView text, qint32 low, qint32 high);
// Both together, saturated to the 32-bit range.
qint32 leadingInt32(QStringView text);
