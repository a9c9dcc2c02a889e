#pragma once

#include <cmath>

#include "core/checked_arithmetic.h"
#include "core/failure.h"

namespace mandel16 {

// The check points of one stepped loop.
struct SteppedLoopSites {
  int set_up;
  int test;
  int step;
};

// The loop of the scan and of the grid over a 64-bit variable:
//
//   for (SteppedLoop x(failure, start, limit, step, sites); x.runs(); x.advance())
//     ... x.value() ...
//
// The limit and the step are evaluated once and stored as 64-bit floats, then
// the start. Before every pass, the first included, the variable is tested
// against the limit, inclusively, in the direction given by the sign bit of the
// stored step (so a step of -0 counts downward); after every pass the step is
// added. The number of passes is never worked out in advance: rounding in the
// sums can lose the last pass, and a step too small to change the variable never
// ends the loop.
class SteppedLoop {
 public:
  SteppedLoop(PendingFailure& failure, Extended start, Extended limit, Extended step,
              const SteppedLoopSites& sites)
      : failure_(failure),
        sites_(sites),
        limit_(store_double(failure, limit)),
        step_(store_double(failure, step)),
        value_(store_double(failure, start)) {
    check_pending(failure_, sites_.set_up);
  }

  // The test before a pass.
  bool runs() const {
    const bool runs = std::signbit(step_) ? value_ >= limit_ : value_ <= limit_;
    check_pending(failure_, sites_.test);
    return runs;
  }

  // The step after a pass: the sum formed in extended precision, then stored.
  void advance() {
    const double before = value_;
    value_ = store_double(failure_, static_cast<Extended>(value_) + step_);
    check_pending(failure_, sites_.step);
    stalled_ = stalled_ || value_ == before;
  }

  double value() const { return value_; }

  // Whether a step has left the variable where it was: then every later one
  // does too, and a loop that still runs never ends.
  bool stalled() const { return stalled_; }

 private:
  PendingFailure& failure_;
  SteppedLoopSites sites_;
  // Declared in the order of their evaluation: limit, step, then start.
  double limit_;
  double step_;
  double value_;
  bool stalled_ = false;
};

}  // namespace mandel16
