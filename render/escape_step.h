#pragma once

#include "screen/checked_arithmetic.h"
#include "screen/failure.h"
#include "screen/site_numbers.h"

namespace mandel16 {

// The next z and its squared magnitude.
struct EscapeStep {
  float X2;
  float Y2;
  float R;
};

// One step of z <- z^2 + c from z = (X1, Y1) at the cell centre c = (X, Y), and
// the squared magnitude of the new z formed from its stored parts. Each value is
// formed in extended precision and rounded once when stored as a 32-bit float;
// a store beyond the 32-bit range ends the program at the check point right after
// it. This is the reference for every faster way of iterating a cell: it reads
// nothing but its arguments.
inline EscapeStep escape_step(PendingFailure& failure, float X1, float Y1, double X, double Y) {
  EscapeStep next;
  next.X2 =
      store_float(failure, (static_cast<Extended>(X1) * X1 - static_cast<Extended>(Y1) * Y1) + X);
  check_pending(failure, site::after_x2);
  next.Y2 = store_float(failure, (static_cast<Extended>(X1) * 2) * Y1 + Y);
  check_pending(failure, site::after_y2);
  next.R = store_float(
      failure, static_cast<Extended>(next.X2) * next.X2 + static_cast<Extended>(next.Y2) * next.Y2);
  check_pending(failure, site::after_r);
  return next;
}

}  // namespace mandel16
