#pragma once

// The bookkeeping of a cell between steps, shared by every kernel: when the
// limit ends its iteration, when this call's budget runs out, when its cycle
// watch saves a point, and how each way of ending sets the cell's results.
// Compiled for the baseline processor, but for the small parts that the
// vector kernels call at every lane's events, inline here: they take only
// integer steps and exact conversions, the same on every processor.

#include <algorithm>
#include <cstdint>

#include "render/kernels/kernels.h"

namespace mandel16::kernels {

inline constexpr std::uint64_t no_step_limit = UINT64_MAX;

// 2^24 + 1 rounds back to 2^24 as a float: the count never grows past it.
inline constexpr float largest_count = 16777216.0f;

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
inline std::uint64_t budget_end(const RunLimits& limits, std::uint64_t steps) {
  return limits.step_budget > UINT64_MAX - steps ? UINT64_MAX : steps + limits.step_budget;
}

// Steps the cell can take before something must be decided about it: the
// limit, the end of the budget, or the next save of the cycle watch.
inline std::uint64_t steps_to_next_event(const EscapeCell& cell, const RunLimits& limits,
                                         std::uint64_t end_of_budget) {
  std::uint64_t steps = std::min(limits.step_limit, end_of_budget) - cell.steps;
  if (limits.watch_cycles) steps = std::min(steps, cell.saved_at + cell.span - cell.steps);
  return steps;
}

// Decides what comes due once those steps are taken: the limit finishes the
// cell, the cycle watch saves the current z, the budget stops it. Returns
// whether the cell goes on in this call.
bool pass_event(EscapeCell& cell, const RunLimits& limits, std::uint64_t end_of_budget);

// Near the edge of the main cardioid, where the trap cannot hold, z nears the
// fixed point by less than 2^-10 of its distance a step: it comes within a
// float's resolution of it, and may repeat exactly, only after this many
// steps or more. The saves there start again this late.
inline constexpr std::uint64_t first_save_without_trap = 1 << 14;

// At a save of the cycle watch: saves the current z, and settles the cell
// when it can no longer escape (see never_escapes); else sets when the next
// save comes. Returns whether the cell goes on.
bool pass_cycle_watch_save(EscapeCell& cell, const RunLimits& limits);

// The count after `steps` steps.
inline float count_after(std::uint64_t steps) {
  return steps >= static_cast<std::uint64_t>(largest_count) ? largest_count
                                                            : static_cast<float>(steps + 1);
}

// The escaping step has been taken and counted.
inline void finish_escaped(EscapeCell& cell) {
  cell.status = CellStatus::finished;
  cell.I = count_after(cell.steps);
}
// The step after cell.steps steps failed at `site`.
void finish_overflowed(EscapeCell& cell, int site);
// z has come back to the saved point: the cell never escapes, and the count is
// the one the limit stops at, the steps those the scan would take to get there.
void finish_cycling(EscapeCell& cell, const RunLimits& limits);

}  // namespace mandel16::kernels
