#include "render/kernels/private/cardioid_trap.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace mandel16::kernels {

// For f(z) = z^2 + c and its fixed point w = (1 - sqrt(1 - 4c)) / 2, attracting
// where |2w| < 1: a step from z, |z - w| <= r, lands within
//   |f(z) - w| <= |z - w| |z + w| + |f(w) - w| <= r (2|w| + r) + |f(w) - w|
// of w, and the rounded step within delta of f(z): one float rounding of X2
// and of Y2 (2^-24 relative, 2^-150 absolute among the subnormals) and the
// 64-bit roundings before them bound it by
//   delta = (2 M^2 + |X| + |Y|) 2^-23.9 + 2^-149,   M = |w| + r >= |z|.
// So the disk is never left once r (1 - 2|w| - r) >= |f(w) - w| + delta, and R
// stays below 4 while M < 1.99. Everything here is evaluated in double with
// room for its rounding: 2^-23 for delta, and allowances of 2^-47 and more
// for the quantities near 1, whose double errors are about 2^-52.
bool never_escapes(double X, double Y, float X1, float Y1) {
  const std::complex<double> c(X, Y), z(X1, Y1);
  const std::complex<double> w = (1.0 - std::sqrt(1.0 - 4.0 * c)) / 2.0;
  const double w_size = std::abs(w);
  const double contraction_gap = 1 - 2 * w_size - 0x1p-47;
  if (!(contraction_gap > 0) || !(std::abs(c) < 4)) return false;
  const double distance = std::abs(z - w) * (1 + 0x1p-47);
  const double radius = std::max(distance, contraction_gap / 2);
  const double largest = w_size + radius;
  if (!(radius < contraction_gap) || !(largest < 1.99)) return false;
  const double fixed_point_error = std::abs(w * w + c - w) + 0x1p-47;
  const double rounding = (2 * largest * largest + std::fabs(X) + std::fabs(Y)) * 0x1p-23 + 0x1p-140;
  return radius * (contraction_gap - radius) * (1 - 0x1p-47) >= (fixed_point_error + rounding) * (1 + 0x1p-47);
}

}  // namespace mandel16::kernels
