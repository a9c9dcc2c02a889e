#pragma once

#include "core/checked_arithmetic.h"
#include "core/site_numbers.h"
#include "render/esc_key_poll.h"
#include "render/escape_step.h"
#include "screen/machine.h"

namespace mandel16 {

// The count I of the cell centre (X, Y): 1 plus the number of steps of
// z <- z^2 + c taken from z = 0 until R, the squared magnitude of z, reaches 4 or
// I reaches NMAX. The whole state is kept in 32-bit floats, so the counts are
// those of a 32-bit iteration. After every step KeyPoll looks at the keyboard
// once; with NMAX <= 1 no step is taken, the count is 1 and the keyboard is not
// looked at.
template <class KeyPoll = EscKeyPoll>
float escape_count(Machine& m, double X, double Y, float NMAX) {
  float I = 1, X1 = 0, Y1 = 0, R = 0;
  check_pending(m.failure, site::after_iteration_start);
  for (;;) {
    const bool below_four = 4 > R;
    check_pending(m.failure, site::escape_r_test);
    if (!below_four) break;
    const bool below_limit = NMAX > I;
    check_pending(m.failure, site::escape_limit_test);
    if (!below_limit) break;

    const EscapeStep next = escape_step(m.failure, X1, Y1, X, Y);
    R = next.R;
    X1 = next.X2;
    Y1 = next.Y2;
    I = store_float(m.failure, 1 + static_cast<Extended>(I));
    check_pending(m.failure, site::after_count_step);
    KeyPoll::poll(m);
  }
  return I;
}

extern template float escape_count<EscKeyPoll>(Machine&, double, double, float);

}  // namespace mandel16
