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

// Which of a call's running cells a kernel's pass over them takes. A watched
// call of the vector kernels may make two (see iterate_watched): unwatched
// lanes, which do not compare z with a saved point and cost less, then
// watched ones, which do at every step.
enum class LanePass : std::uint8_t {
  every_cell,
  unwatched,  // those that do not compare; each stops at the save that starts its compare
  watched,    // those that compare, for the rest of their budget
};

struct RunLimits {
  float NMAX = 0;
  // The steps after which NMAX > I fails, or no_step_limit when NMAX exceeds
  // every count (the count stops at 2^24).
  std::uint64_t step_limit = 0;
  std::uint64_t step_budget = 0;
  bool watch_cycles = false;
  LanePass pass = LanePass::every_cell;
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

// Inside the main cardioid z repeats exactly only within about a float's
// resolution of the fixed point. Where the trap can hold, it holds sooner;
// near the edge, where it cannot, z nears the fixed point by less than 2^-10
// of its distance a step, and comes that near only after this many steps or
// more. Before, the watch there only tries the trap at its saves.
inline constexpr std::uint64_t compare_from_in_cardioid = 1 << 14;

// Whether the cycle watch compares z with a saved point at every step.
inline bool compares(const EscapeCell& cell) { return cell.saved_X1 == cell.saved_X1; }

// Whether the cell, not comparing, may go on without for long: inside the
// main cardioid, which a cell's early first save marks (see fresh_cell), or
// beyond its first save.
inline bool unwatched_for_long(const EscapeCell& cell) {
  return cell.saved_at > 0 || cell.span == first_save_in_cardioid;
}

// Whether the pass takes the running cell.
inline bool takes_part(const EscapeCell& cell, const RunLimits& limits) {
  if (limits.pass == LanePass::every_cell) return true;
  return compares(cell) == (limits.pass == LanePass::watched);
}

// The step count at which this call stops advancing the cell in this pass, as
// it takes the cell: the budget counts the steps before the compare began too.
inline std::uint64_t take_budget_end(EscapeCell& cell, const RunLimits& limits) {
  const std::uint64_t steps_at_start = cell.steps - cell.steps_before_compare;
  cell.steps_before_compare = 0;
  return budget_end(limits, steps_at_start);
}

// Whether the pass lets go of the cell, whose events at `end_of_budget` have
// just been passed: the unwatched pass does once the cell compares, and notes
// the steps it took, no more than the compare's start: the first save outside
// the main cardioid, 2^14 steps inside it.
inline bool leaves_pass(EscapeCell& cell, const RunLimits& limits, std::uint64_t end_of_budget) {
  if (limits.pass != LanePass::unwatched || cell.status != CellStatus::running || !compares(cell))
    return false;
  // Of an unlimited budget, the steps left stay unlimited.
  if (end_of_budget != UINT64_MAX)
    cell.steps_before_compare =
        static_cast<std::uint32_t>(cell.steps - (end_of_budget - limits.step_budget));
  return true;
}

// At a save of the cycle watch: settles the cell when it can no longer escape
// (see never_escapes); else saves the current z, to be compared with from
// here on, or not a number where the trap alone decides, and sets when the
// next save comes. Returns whether the cell goes on.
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
