#pragma once

#include "core/checked_arithmetic.h"
#include "core/failure.h"
#include "render/kernels/kernels.h"

namespace mandel16 {

// The next z and its squared magnitude.
using EscapeStep = kernels::ExtendedStep;

// One step of z <- z^2 + c from z = (X1, Y1) at the cell centre c = (X, Y), and
// the squared magnitude of the new z formed from its stored parts, in the
// extended arithmetic of the kernels' reference step; a store beyond the 32-bit
// range ends the program at the check point right after it.
inline EscapeStep escape_step(PendingFailure& failure, float X1, float Y1, double X, double Y) {
  const EscapeStep step = kernels::reference_step(X1, Y1, X, Y);
  if (step.failure_site != 0) [[unlikely]] {
    note_failure(failure, overflow);
    check_pending(failure, step.failure_site);
  }
  return step;
}

}  // namespace mandel16
