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

bool pass_cycle_watch_save(EscapeCell& cell, const RunLimits& limits) {
  cell.saved_X1 = cell.X1;
  cell.saved_Y1 = cell.Y1;
  cell.saved_at = cell.steps;
  cell.span *= 2;
  if (!never_escapes(cell.X, cell.Y, cell.X1, cell.Y1)) return true;
  finish_cycling(cell, limits);
  return false;
}

void finish_overflowed(EscapeCell& cell, int site) {
  cell.status = CellStatus::overflowed;
  cell.failure_site = site;
  cell.I = count_after(cell.steps);
}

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
