/*
 * Keeps the kernel's cells from one call to the next, so that a count resumes where the last call
 * left it, and copies their state after each call into reports in the order of the centres.
 */
#include "render/scan/run_count.h"

#include <algorithm>

#include "render/scan/cell_batch.h"
#include "render/scan/private/ring_run.h"

namespace mandel16 {

RunCount::RunCount(std::size_t cells, float NMAX)
    : kernel_(kernels::fastest_kernel()),
      run_(ring_escape_run(NMAX)),
      centres_(2 * cells),
      counts_(cells) {
  // Each call takes about as many steps as the ring's for the same cells.
  const std::size_t batches = std::max<std::size_t>(1, cells / CellBatch::capacity);
  // A run of three batches' worth of cells gets a third of the budget per call; the lower bound of
  // 1 keeps the division from leaving no steps at all.
  run_.step_budget = std::max<std::uint64_t>(1, run_.step_budget / batches);
}

bool RunCount::advance() {
  // The cells are started here and not in the constructor, since the centres are filled in
  // between; centres changed after the first call have no effect.
  if (cells_.empty()) {
    cells_.resize(counts_.size());
    for (std::size_t i = 0; i < cells_.size(); ++i)
      start_cell(cells_[i], centres_[2 * i], centres_[2 * i + 1]);
  }
  kernels::iterate_cells(kernel_, cells_, run_);
  bool all_settled = true;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    const kernels::EscapeCell& cell = cells_[i];
    counts_[i] = OutsideCellCount{.steps = cell.steps,
                                  .I = cell.I,
                                  .failure_site = cell.failure_site,
                                  .status = static_cast<std::uint32_t>(cell.status)};
    // Any status but running counts as ended, a failure too.
    all_settled &= cell.status != kernels::CellStatus::running;
  }
  return all_settled;
}

}  // namespace mandel16
