#pragma once

// The iteration step in the x87 extended format: the arithmetic that every
// other kernel reproduces, and the one-cell-at-a-time scan takes. Each value is
// formed in extended precision and rounded once when stored as a 32-bit float.

#include <cmath>

#include "screen/checked_arithmetic.h"
#include "screen/site_numbers.h"

namespace mandel16::kernels {

struct ExtendedStep {
  float X2 = 0, Y2 = 0, R = 0;
  int failure_site = 0;  // the first store that overflowed; the values after it are left 0
};

inline ExtendedStep reference_step(float X1, float Y1, double X, double Y) {
  const auto fits_float = [](Extended value) { return std::fabs(value) < float_overflow_threshold; };
  ExtendedStep result;
  const Extended sum_x = (static_cast<Extended>(X1) * X1 - static_cast<Extended>(Y1) * Y1) + X;
  if (!fits_float(sum_x)) {
    result.failure_site = site::after_x2;
    return result;
  }
  result.X2 = static_cast<float>(sum_x);
  const Extended sum_y = (static_cast<Extended>(X1) * 2) * Y1 + Y;
  if (!fits_float(sum_y)) {
    result.failure_site = site::after_y2;
    return result;
  }
  result.Y2 = static_cast<float>(sum_y);
  const Extended sum_r =
      static_cast<Extended>(result.X2) * result.X2 + static_cast<Extended>(result.Y2) * result.Y2;
  if (!fits_float(sum_r)) {
    result.failure_site = site::after_r;
    return result;
  }
  result.R = static_cast<float>(sum_r);
  return result;
}

}  // namespace mandel16::kernels
