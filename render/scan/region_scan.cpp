#include "render/scan/region_scan.h"

#include <algorithm>
#include <cmath>

#include "render/kernels/kernels.h"
#include "render/scan/parallel_scan.h"
#include "render/scan/sequential_scan.h"

namespace mandel16 {
namespace {

// A picture that can take no more iteration steps than this (cells times the
// limit) is counted by the drawing thread alone in a fraction of a
// millisecond, less than waking the workers and waiting for their return costs.
constexpr double steps_worth_sharing_out = 1 << 17;

bool worth_sharing_out(const PlotParameters& p) {
  const double cells =
      std::fabs(static_cast<double>(p.ARES)) * std::fabs(static_cast<double>(p.BRES));
  const double steps_per_cell = std::min(static_cast<double>(p.NMAX), 0x1p24);
  return cells * steps_per_cell >= steps_worth_sharing_out;
}

}  // namespace

void scan_region(Machine& m, const PlotParameters& p, WorkerTeam& workers) {
  // With NMAX <= 1 no cell takes a step: there is nothing for a kernel to do.
  if (!(p.NMAX > 1) || !kernels::arithmetic_environment_ready()) {
    scan_region_sequentially(m, p);
  } else if (worth_sharing_out(p)) {
    OutsideCounters* outside = m.platform.outside_counters();
    scan_region_in_parallel(m, p, workers, outside && outside->size() > 0 ? outside : nullptr);
  } else {
    WorkerTeam none(0);
    scan_region_in_parallel(m, p, none);
  }
}

}  // namespace mandel16
