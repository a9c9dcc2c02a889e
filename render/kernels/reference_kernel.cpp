// The reference kernel: the scan's loop taken literally, one cell at a time,
// every operation in the x87 extended format.

#include <cmath>

#include "core/checked_arithmetic.h"
#include "core/site_numbers.h"
#include "render/kernels/kernels.h"
#include "render/kernels/private/cell_progress.h"
#include "render/kernels/private/kernel_entries.h"

namespace mandel16::kernels {

namespace {

void iterate_cell(EscapeCell& cell, const RunLimits& limits) {
  // A running cell has 4 > R: the previous call stopped it on its budget.
  std::uint64_t budget = limits.step_budget;
  while (limits.NMAX > cell.I) {
    if (budget-- == 0) return;
    const ExtendedStep step = reference_step(cell.X1, cell.Y1, cell.X, cell.Y);
    if (step.failure_site != 0) {
      finish_overflowed(cell, step.failure_site);
      return;
    }
    cell.X1 = step.X2;
    cell.Y1 = step.Y2;
    cell.I = static_cast<float>(1 + static_cast<Extended>(cell.I));
    ++cell.steps;
    if (!(4 > step.R)) {
      cell.status = CellStatus::finished;
      return;
    }
    if (limits.watch_cycles) {
      if (cell.X1 == cell.saved_X1 && cell.Y1 == cell.saved_Y1) {
        finish_cycling(cell, limits);
        return;
      }
      if (cell.steps == cell.saved_at + cell.span && !pass_cycle_watch_save(cell, limits)) return;
    }
  }
  cell.status = CellStatus::finished;
}

}  // namespace

void iterate_reference(std::span<EscapeCell> cells, const RunLimits& limits) {
  for (EscapeCell& cell : cells)
    if (cell.status == CellStatus::running) iterate_cell(cell, limits);
}

}  // namespace mandel16::kernels
