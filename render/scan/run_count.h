#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/outside_counters.h"
#include "render/kernels/kernels.h"

namespace mandel16 {

// The count of a run of cells as a counter outside the program's memory makes
// it for the count ring: the ring's kernel and iteration, a kernel call at a
// time, with each cell's progress in the form of its reports. The page's
// count workers hold one per run they are handed; the ring counts a run
// itself with one when its counter has failed.
class RunCount {
 public:
  // A run of `cells` cells with the limit NMAX; their centres are filled in
  // through centres() before the first advance().
  RunCount(std::size_t cells, float NMAX);

  // The cells' X and Y, in pairs.
  std::span<double> centres() { return centres_; }
  // Advances every cell by one kernel call and updates counts(); true once
  // every cell has ended its iteration.
  bool advance();
  // Each cell's progress as of the last advance().
  std::span<const OutsideCellCount> counts() const { return counts_; }

 private:
  const kernels::Kernel kernel_;
  kernels::EscapeRun run_;
  std::vector<double> centres_;
  std::vector<kernels::EscapeCell> cells_;
  std::vector<OutsideCellCount> counts_;
};

}  // namespace mandel16
