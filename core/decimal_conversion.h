#pragma once

// The binary float nearest to an exact decimal value, worked out with exact
// integer arithmetic: one rounding, to nearest with ties to even, with results
// in the subnormal range rounded at their own quantum. It depends on no C
// library conversion and no locale.

#include <cstdint>
#include <optional>

namespace mandel16 {

// The value ±digits × 10^power_of_ten. Any digits and power are accepted; a
// typed number has at most 18 digits and a power within ±4951.
struct DecimalNumber {
  bool negative = false;
  std::uint64_t digits = 0;
  int power_of_ten = 0;
};

// The nearest double or float; empty when the value lies beyond the width's
// range, that is when its nearest value of the width would be infinite (from
// halfway between the largest finite value and the next power of two on).
// Values below half the smallest subnormal give a zero of the number's sign.
std::optional<double> nearest_double(const DecimalNumber& number);
std::optional<float> nearest_float(const DecimalNumber& number);

}  // namespace mandel16
