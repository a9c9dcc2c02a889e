#pragma once

// The yardstick of every speed figure: the straightforward escape loop in
// plain doubles, one cell at a time, as anyone would write it.

#include <cstdint>

namespace mandel16 {

// The steps the loop takes at the cell centre (X, Y) with the limit NMAX.
inline std::uint64_t plain_double_steps(double X, double Y, double NMAX) {
  double X1 = 0, Y1 = 0, R = 0, I = 1;
  while (4 > R && NMAX > I) {
    const double X2 = X1 * X1 - Y1 * Y1 + X;
    const double Y2 = 2 * X1 * Y1 + Y;
    R = X2 * X2 + Y2 * Y2;
    X1 = X2;
    Y1 = Y2;
    I += 1;
  }
  return static_cast<std::uint64_t>(I) - 1;
}

}  // namespace mandel16
