#include "render/grid_overlay.h"

#include "core/checked_arithmetic.h"
#include "core/site_numbers.h"
#include "render/stepped_loop.h"
#include "screen/line_drawing.h"
#include "screen/machine.h"

namespace mandel16 {
namespace {

constexpr SteppedLoopSites grid_x_loop_sites{site::grid_x_loop_set_up, site::grid_x_loop_test,
                                             site::grid_x_loop_step};
constexpr SteppedLoopSites grid_y_loop_sites{site::grid_y_loop_set_up, site::grid_y_loop_test,
                                             site::grid_y_loop_step};

constexpr int grid_colour = 0;

// A line's first point is handed over rounded to 32-bit floats, x before y.
void draw_grid_line(Machine& m, double x1, double y1, double x2, double y2) {
  const float first_x = store_float(m.failure, x1);
  const float first_y = store_float(m.failure, y1);
  draw_line(m, first_x, first_y, x2, y2, grid_colour);
}

}  // namespace

// Every vertical line is drawn again for every horizontal one and the other way
// round, column of the grid by column. The grid takes no key: should a step too
// small to move GX or GY make it endless, closing the window still ends the
// program, since every line paces the display.
void draw_grid(Machine& m, const PlotParameters& p) {
  for (SteppedLoop GX(m.failure, p.A1, p.A2, static_cast<Extended>(p.DA) / 8, grid_x_loop_sites);
       GX.runs(); GX.advance()) {
    for (SteppedLoop GY(m.failure, p.B1, p.B2, static_cast<Extended>(p.DB) / 8, grid_y_loop_sites);
         GY.runs(); GY.advance()) {
      draw_grid_line(m, GX.value(), p.B1, GX.value(), p.B2);
      check_pending(m.failure, site::after_vertical_grid_line);
      draw_grid_line(m, p.A1, GY.value(), p.A2, GY.value());
      check_pending(m.failure, site::after_horizontal_grid_line);
    }
  }
}

}  // namespace mandel16
