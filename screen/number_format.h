#pragma once

#include "core/text.h"

namespace mandel16 {

inline constexpr int float_significant_digits = 7;
inline constexpr int double_significant_digits = 15;

// The text of a finite number as every printed value shows it: a sign position
// ("-" or a blank), the digits in fixed or exponent notation with at most
// `significant_digits` digits (7 for a 32-bit value, 15 for a 64-bit value),
// and a trailing blank. A 32-bit value is passed widened to double (exactly).
// Fixed notation is used when it needs no more digit places than that,
// exponent notation (1.5E-7, 1E+15) otherwise. The digits come from rounding
// the exact value to 18 significant digits, ties to even, and then rounding
// that string half up to `significant_digits` (1-17). The value must be finite:
// printing an infinity or a NaN is a failure the caller reports instead.
Text format_number(double value, int significant_digits);

}  // namespace mandel16
