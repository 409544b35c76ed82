#pragma once

#include <QString>

// True exactly when `text` is a decimal number in the standard floating-point
// notation: optional white space around, an optional sign, then NaN,
// Infinity, or a mantissa (digits[.digits] or .digits) with an optional
// exponent (e|E, optional sign, digits). No limit on the number of digits.
bool isNumeric(const QString &text);
