#pragma once

#include "render/plot_parameters.h"

namespace mandel16 {

struct Machine;

// Lays black lines over the picture at A1, at every eighth of the span DA and
// at A2, and likewise from B1 to B2, through the world window that maps the
// rectangle onto the viewport. Where the sums of the eighths do not land
// exactly, the last line can be lost.
void draw_grid(Machine& m, const PlotParameters& p);

}  // namespace mandel16
