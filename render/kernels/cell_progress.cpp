#include "render/kernels/private/cell_progress.h"

#include <algorithm>
#include <cmath>

#include "render/kernels/private/cardioid_trap.h"

namespace mandel16::kernels {

RunLimits run_limits(const EscapeRun& run) {
  RunLimits limits;
  limits.NMAX = run.NMAX;
  limits.step_budget = run.step_budget;
  limits.watch_cycles = run.watch_cycles;
  // The loop goes on while NMAX > I with I = 1 + steps: it stops at the first
  // whole count not below NMAX (also for a NaN limit, which no count is below).
  if (!(run.NMAX > 1.0f))
    limits.step_limit = 0;
  else if (run.NMAX > largest_count)
    limits.step_limit = no_step_limit;
  else
    limits.step_limit = static_cast<std::uint64_t>(std::ceil(run.NMAX)) - 1;
  return limits;
}

bool pass_event(EscapeCell& cell, const RunLimits& limits, std::uint64_t end_of_budget) {
  if (cell.steps == limits.step_limit) {
    cell.status = CellStatus::finished;
    cell.I = count_after(cell.steps);
    return false;
  }
  cell.I = count_after(cell.steps);
  if (limits.watch_cycles && cell.steps == cell.saved_at + cell.span &&
      !pass_cycle_watch_save(cell, limits))
    return false;
  return cell.steps != end_of_budget;
}

namespace {

// Steps from a save in the main cardioid, where the trap did not settle the
// cell, to the next. Brent's doubling well inside it, where the trap holds
// soon. Near its edge the trap is tried again about when it is expected to
// hold (a little later, as the guess runs a little short): no sooner than an
// eighth of the steps so far, so that the spans still grow and a cycle is
// still seen should the trap never hold. Where it cannot hold, the saves
// start again when z may first repeat. No save before the compare starts
// passes its start (the unwatched lanes count on it).
std::uint64_t span_in_cardioid(const EscapeCell& cell) {
  std::uint64_t span = 2 * cell.span;
  if (!nears_fixed_point_fast(cell.X, cell.Y)) {
    const std::uint64_t expected = expected_steps_to_trap(cell.X, cell.Y, cell.X1, cell.Y1);
    span = expected == never_trapped
               ? std::max(span, compare_from_in_cardioid)
               : std::max({expected + expected / 8, cell.steps / 8, first_save_in_cardioid});
  }
  return cell.steps < compare_from_in_cardioid
             ? std::min(span, compare_from_in_cardioid - cell.steps)
             : span;
}

}  // namespace

bool pass_cycle_watch_save(EscapeCell& cell, const RunLimits& limits) {
  const bool in_cardioid = may_lie_in_main_cardioid(cell.X, cell.Y);
  if (in_cardioid && never_escapes(cell.X, cell.Y, cell.X1, cell.Y1)) {
    finish_cycling(cell, limits);
    return false;
  }
  const bool compare = !in_cardioid || cell.steps >= compare_from_in_cardioid;
  cell.saved_X1 = compare ? cell.X1 : __builtin_nanf("");
  cell.saved_Y1 = compare ? cell.Y1 : __builtin_nanf("");
  cell.saved_at = cell.steps;
  cell.span = in_cardioid ? span_in_cardioid(cell) : 2 * cell.span;
  return true;
}

void finish_overflowed(EscapeCell& cell, int site) {
  cell.status = CellStatus::overflowed;
  cell.failure_site = site;
  cell.I = count_after(cell.steps);
}

// With a limit, the untaken steps are credited at once, as z would stay below 4 through all of
// them.
void finish_cycling(EscapeCell& cell, const RunLimits& limits) {
  if (limits.step_limit == no_step_limit) {
    cell.status = CellStatus::endless;
    cell.I = largest_count;
    return;
  }
  cell.status = CellStatus::finished;
  cell.steps = limits.step_limit;
  cell.I = count_after(cell.steps);
}

}  // namespace mandel16::kernels
