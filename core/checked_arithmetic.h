#pragma once

// The checked stores: the only places where a value leaves the extended format.
// They round once to the variable's width, turn an overflow or a division by
// zero into the pending failure instead of an infinity, and hand on a finite
// stand-in value so that the step can run to its end.

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "core/extended.h"
#include "core/failure.h"

namespace mandel16 {

namespace detail {
[[gnu::cold]] inline Extended out_of_range(PendingFailure& failure, Extended value,
                                           Extended largest) {
  if (isnan(value)) {
    note_failure(failure, illegal_argument);
    return 0;
  }
  note_failure(failure, overflow);
  return copysign(largest, value);
}
}  // namespace detail

// Assignment to a 32-bit float: one rounding from the extended value.
inline float store_float(PendingFailure& failure, Extended value) {
  if (!(fabs(value) < float_overflow_threshold)) [[unlikely]]
    return static_cast<float>(detail::out_of_range(failure, value, FLT_MAX));
  return static_cast<float>(value);
}

// Assignment to a 64-bit float: one rounding from the extended value.
inline double store_double(PendingFailure& failure, Extended value) {
  if (!(fabs(value) < double_overflow_threshold)) [[unlikely]]
    return static_cast<double>(detail::out_of_range(failure, value, DBL_MAX));
  return static_cast<double>(value);
}

// Division in the extended format; a zero divisor is the division-by-zero
// failure (also for 0 / 0) and yields 0.
inline Extended divide(PendingFailure& failure, Extended dividend, Extended divisor) {
  if (divisor == 0) [[unlikely]] {
    note_failure(failure, division_by_zero);
    return 0;
  }
  return dividend / divisor;
}

// Conversion to a 16-bit signed integer, rounded to nearest with ties to even;
// a value outside -32768 ... 32767 is the overflow failure and yields 0.
inline std::int16_t store_int16(PendingFailure& failure, Extended value) {
  const Extended rounded = nearbyint(value);
  if (!(rounded >= -32768 && rounded <= 32767)) [[unlikely]] {
    note_failure(failure, overflow);
    return 0;
  }
  return static_cast<std::int16_t>(rounded);
}

}  // namespace mandel16
