#pragma once

// The bookkeeping of a cell between steps, shared by every kernel: when the
// limit ends its iteration, when this call's budget runs out, when its cycle
// watch saves a point, and how each way of ending sets the cell's results.
// Compiled for the baseline processor; the vector kernels call it only between
// stretches of steps.

#include <cstdint>

#include "render/kernels/kernels.h"

namespace mandel16::kernels {

inline constexpr std::uint64_t no_step_limit = UINT64_MAX;

struct RunLimits {
  float NMAX = 0;
  // The steps after which NMAX > I fails, or no_step_limit when NMAX exceeds
  // every count (the count stops at 2^24).
  std::uint64_t step_limit = 0;
  std::uint64_t step_budget = 0;
  bool watch_cycles = false;
};

RunLimits run_limits(const EscapeRun& run);

// The step count at which this call stops advancing a cell that starts it with
// `steps` steps taken.
std::uint64_t budget_end(const RunLimits& limits, std::uint64_t steps);

// Steps the cell can take before something must be decided about it: the
// limit, the end of the budget, or the next save of the cycle watch.
std::uint64_t steps_to_next_event(const EscapeCell& cell, const RunLimits& limits,
                                  std::uint64_t end_of_budget);

// Decides what comes due once those steps are taken: the limit finishes the
// cell, the cycle watch saves the current z, the budget stops it. Returns
// whether the cell goes on in this call.
bool pass_event(EscapeCell& cell, const RunLimits& limits, std::uint64_t end_of_budget);

// At a save of the cycle watch: saves the current z, and settles the cell
// when it can no longer escape (see never_escapes). Returns whether the cell
// goes on.
bool pass_cycle_watch_save(EscapeCell& cell, const RunLimits& limits);

// The count after `steps` steps.
float count_after(std::uint64_t steps);

// The escaping step has been taken and counted.
void finish_escaped(EscapeCell& cell);
// The step after cell.steps steps failed at `site`.
void finish_overflowed(EscapeCell& cell, int site);
// z has come back to the saved point: the cell never escapes, and the count is
// the one the limit stops at, the steps those the scan would take to get there.
void finish_cycling(EscapeCell& cell, const RunLimits& limits);

}  // namespace mandel16::kernels
