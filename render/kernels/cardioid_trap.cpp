#include "render/kernels/private/cardioid_trap.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <optional>

#include "render/kernels/kernels.h"

namespace mandel16::kernels {
namespace {

// |a| as the square root of the sum of squares, without hypot's care for
// overflow and its cost: here every magnitude is below 8, and the relative
// error, some 2^-52, is inside the allowances below. A square that underflows
// can only shrink a tiny magnitude, where nothing depends on it: a distance
// to w counts only once it exceeds half the contraction gap, at least 2^-54.
double magnitude(std::complex<double> a) {
  return std::sqrt(a.real() * a.real() + a.imag() * a.imag());
}

// The principal square root, in the form that cancels nothing: t is the
// larger part's size. How close it comes matters only to the proof's
// success, never to its soundness: the proof takes w as an approximate fixed
// point and measures |f(w) - w| itself. None for 0, where w would be 1/2,
// the cusp, where nothing is trapped.
std::optional<std::complex<double>> principal_root(std::complex<double> a) {
  const double t = std::sqrt((std::fabs(a.real()) + magnitude(a)) / 2);
  if (!(t > 0)) return std::nullopt;
  if (a.real() >= 0) return std::complex<double>(t, a.imag() / (2 * t));
  return std::complex<double>(std::fabs(a.imag()) / (2 * t), std::copysign(t, a.imag()));
}

}  // namespace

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
//
// The disk exists only where |2w| < 1, inside the main cardioid: centres
// outside it are turned away before the square root.
bool never_escapes(double X, double Y, float X1, float Y1) {
  // The allowance for the double rounding of a quantity near 1.
  constexpr double near_one_allowance = 0x1p-47;
  if (!may_lie_in_main_cardioid(X, Y)) return false;
  const std::complex<double> c(X, Y), z(X1, Y1);
  const std::optional<std::complex<double>> root = principal_root(1.0 - 4.0 * c);
  if (!root) return false;
  const std::complex<double> w = (1.0 - *root) / 2.0;
  const double w_size = magnitude(w);
  const double contraction_gap = 1 - 2 * w_size - near_one_allowance;
  // |c| <= |X| + |Y|, and a sum of two sizes rounds below 4 only if it is.
  if (!(contraction_gap > 0) || !(std::fabs(X) + std::fabs(Y) < 4)) return false;
  const double distance = magnitude(z - w) * (1 + near_one_allowance);
  const double radius = std::max(distance, contraction_gap / 2);
  const double largest = w_size + radius;
  if (!(radius < contraction_gap) || !(largest < 1.99)) return false;
  // |f(w) - w|, bounded above by the sum of its parts' sizes, which needs no
  // square root.
  const std::complex<double> error = w * w + c - w;
  const double fixed_point_error =
      std::fabs(error.real()) + std::fabs(error.imag()) + near_one_allowance;
  const double rounding =
      (2 * largest * largest + std::fabs(X) + std::fabs(Y)) * 0x1p-23 + 0x1p-140;
  return radius * (contraction_gap - radius) * (1 - near_one_allowance) >=
         (fixed_point_error + rounding) * (1 + near_one_allowance);
}

}  // namespace mandel16::kernels
