#pragma once

#include "core/checked_arithmetic.h"

namespace mandel16 {

struct Machine;

// Draws the line between two world points, clipped to the viewport. The first
// point comes rounded to 32-bit floats, the second at full precision. A mapped
// coordinate outside the 16-bit range makes the overflow pending and draws nothing.
void draw_line(Machine& m, float x1, float y1, Extended x2, Extended y2, int colour);

}  // namespace mandel16
