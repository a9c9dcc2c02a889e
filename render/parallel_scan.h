#pragma once

#include "render/plot_parameters.h"
#include "render/scan_workers.h"
#include "screen/machine.h"

namespace mandel16 {

// The region scan with the counts worked out ahead by the worker threads and
// the cells painted strictly in scan order on this thread, as soon as their
// counts are known: the picture, the keys taken and the failure reports are
// those of the one-cell-at-a-time scan (scan_region_sequentially), bit for
// bit. A cell whose iteration takes s steps takes up to s queued keys, as s key
// polls would, and Esc among them ends the program before the cell is
// painted; with NMAX <= 1 every cell takes one key. While a cell's count is not
// yet known, this thread keeps the display refreshed once a frame and takes
// the keys that have arrived meanwhile, so Esc and the window's close button
// take effect within a frame even during an endless cell. At every end of the
// scan, also when it ends the program, the workers are back from its counts
// before this returns or unwinds. The workers must not be at other work; there
// may be none, and then this thread works out every count itself.
void scan_region_in_parallel(Machine& m, const PlotParameters& p, ScanWorkers& workers);

}  // namespace mandel16
