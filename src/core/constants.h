#pragma once

#include <QString>

// True exactly when `text` is a decimal number in the standard floating-point
// notation: optional white space around, an optional sign, then NaN,
// Infinity, or a mantissa (digits[.digits] or .digits) with an optional
// exponent (e|E, optional sign, digits). No limit on the number of digits.
bool isNumeric(const QString &text);

// True exactly when `text` has the form of a protocol number, counted
// character by character without trimming: 7, 8 or 17 characters that
// isNumeric accepts, or 16 characters beginning with "rq" in either case (the
// other 14 are not examined). Every other length is refused.
bool isValidProtocolNumber(const QString &text);
