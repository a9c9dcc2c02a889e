#pragma once

#include "render/plot_parameters.h"
#include "render/scan/worker_team.h"
#include "screen/machine.h"

namespace mandel16 {

// Draws the picture of the rectangle A1 ... A2 by B1 ... B2 through the world
// window, which must already map it onto the viewport, painting each cell as
// soon as its count is known. Esc ends the program inside; so does a failure.
// The counts are worked out with the fastest exact kernel
// (scan_region_in_parallel), by the worker threads and this one, or by this
// one alone where there are no workers or the picture is too small to gain
// from them; one cell at a time where no cell takes a step or the
// processor's arithmetic is not set up for the fast kernels. The picture is
// the same.
void scan_region(Machine& m, const PlotParameters& p, WorkerTeam& workers);

}  // namespace mandel16
