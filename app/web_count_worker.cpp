// The page's count worker's kernels (platform/web/count_worker.js): runs of
// cells counted as the count ring counts them, called from the worker's
// JavaScript.

#include <cstddef>

#include "core/outside_counters.h"
#include "render/scan/run_count.h"

using mandel16::RunCount;

extern "C" {

// A run of `cells` cells with the limit NMAX, its centres to be filled in.
RunCount* mandel16_count_new(int cells, float NMAX) {
  return new RunCount(static_cast<std::size_t>(cells), NMAX);
}
// Where its centres go, X and Y in pairs.
double* mandel16_count_centres(RunCount* run) { return run->centres().data(); }
// Advances every cell by a kernel call: 1 once every cell has ended its iteration.
int mandel16_count_advance(RunCount* run) { return run->advance() ? 1 : 0; }
// The cells' progress, a report each.
const mandel16::OutsideCellCount* mandel16_count_reports(RunCount* run) {
  return run->counts().data();
}
void mandel16_count_delete(RunCount* run) { delete run; }
}
