#include "render/scan/region_scan.h"

#include <algorithm>
#include <cmath>

#include "render/kernels/kernels.h"
#include "render/scan/parallel_scan.h"
#include "render/scan/sequential_scan.h"

namespace mandel16 {
namespace {

// A picture that can take no more iteration steps than this (cells times the
// limit) is done one cell at a time in about a millisecond, not much more than
// setting the workers to it and waiting for their return costs.
constexpr double steps_worth_sharing_out = 1 << 17;

// With NMAX <= 1 no cell takes a step: there is nothing to share out.
bool worth_sharing_out(const PlotParameters& p) {
  if (!(p.NMAX > 1)) return false;
  const double cells =
      std::fabs(static_cast<double>(p.ARES)) * std::fabs(static_cast<double>(p.BRES));
  const double steps_per_cell = std::min(static_cast<double>(p.NMAX), 0x1p24);
  return cells * steps_per_cell >= steps_worth_sharing_out;
}

}  // namespace

void scan_region(Machine& m, const PlotParameters& p, WorkerTeam& workers) {
  if (workers.size() > 0 && worth_sharing_out(p) && kernels::arithmetic_environment_ready())
    scan_region_in_parallel(m, p, workers);
  else
    scan_region_sequentially(m, p);
}

}  // namespace mandel16
