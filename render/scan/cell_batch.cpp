/*
 * Stores cells as runs within columns and finds a cell's centre again by walking those runs.
 */
#include "render/scan/cell_batch.h"

#include <algorithm>

namespace mandel16 {

void CellBatch::add(const CellCentre& centre) {
  runs[run_count++] = CellRun{.X = centre.X, .Y = centre.Y, .first_row = centre.row};
  ++size;
}

std::size_t CellBatch::add(double X, std::size_t first_row, std::span<const double> repeated_Y) {
  const std::size_t count = std::min(room(), repeated_Y.size());
  // Only the pointer is kept, so the caller's Y values must outlive the batch's use.
  runs[run_count++] =
      CellRun{.X = X, .repeated_Y = repeated_Y.data(), .first_row = first_row, .count = count};
  size += count;
  return count;
}

CellCentre CellBatch::centre(std::size_t index) const {
  std::size_t r = 0;
  // With runs of 3 and 5 cells, index 4 becomes 1 in the second; index must be below size.
  for (; index >= runs[r].count; ++r) index -= runs[r].count;
  const CellRun& run = runs[r];
  return CellCentre{run.X, run.repeated_Y ? run.repeated_Y[index] : run.Y, run.first_row + index};
}

}  // namespace mandel16
