#pragma once

// The parallel scan, a pipeline through a ring of batches:
//
//   CellCentres ──> batch of centres ──> a worker of the WorkerTeam claims it
//   (the stepped loops,   (CountRing)      and iterates it with the fastest
//    on this thread)                       kernel: counts and CellPlacements
//                                                     │
//   the screen <── paint_placed_cell <── the ordered painting takes the
//                  (this thread)         outcomes strictly in scan order
//
// The drawing thread fills batches and hands them out; the workers count them
// in any order, and so does the drawing thread rather than wait for a count; the drawing thread paints each cell once its count is there,
// taking its key polls and reporting its failures exactly where the
// one-cell-at-a-time scan would.

#include "core/outside_counters.h"
#include "render/plot_parameters.h"
#include "render/scan/worker_team.h"
#include "screen/machine.h"

namespace mandel16 {

// The region scan with the counts worked out ahead by the worker threads and
// the cells painted strictly in scan order on this thread, as soon as their
// counts are known: the picture, the keys taken and the failure reports are
// those of the one-cell-at-a-time scan (scan_region_sequentially), bit for
// bit. A cell whose iteration takes s steps takes up to s queued keys, as s key
// polls would, and Esc among them ends the program before the cell is
// painted. While a cell's count is not yet known, this thread keeps the
// display refreshed once a frame and takes the keys that have arrived meanwhile, so Esc and the window's close button
// take effect within a frame even during an endless cell. At every end of the
// scan, also when it ends the program, the workers are back from its counts
// before this returns or unwinds. The workers must not be at other work; there
// may be none, and then this thread works out every count itself. With NMAX <= 1 no cell takes a step, and the
// sequential scan draws the picture. The `outside` counters, if any (with a
// counter at least), count runs of cells beside the workers, with the same
// results.
void scan_region_in_parallel(Machine& m, const PlotParameters& p, WorkerTeam& workers,
                             OutsideCounters* outside = nullptr);

}  // namespace mandel16
