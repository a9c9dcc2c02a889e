#pragma once

#include <cmath>

#include "render/colour_bands.h"
#include "render/escape_count.h"
#include "render/plot_parameters.h"
#include "render/scan_key_poll.h"
#include "render/stepped_loop.h"
#include "screen/checked_arithmetic.h"
#include "screen/display_pacer.h"
#include "screen/machine.h"
#include "screen/site_numbers.h"

namespace mandel16 {

inline constexpr SteppedLoopSites scan_x_loop_sites{site::scan_x_loop_set_up,
                                                    site::scan_x_loop_test, site::scan_x_loop_step};
inline constexpr SteppedLoopSites scan_y_loop_sites{site::scan_y_loop_set_up,
                                                    site::scan_y_loop_test, site::scan_y_loop_step};

// Visits the cells column by column, by X from A1 toward A2 and within a
// column by Y from B1 toward B2, calling visit(X, Y, PA, PB) with each cell
// centre and the cell size. The order and the positions come from the repeated
// sums of the stepped loops alone, so they can be had ahead of the painting.
template <class CellVisit>
void for_each_cell_centre(Machine& m, const PlotParameters& p, CellVisit&& visit) {
  const double PA =
      store_double(m.failure, divide(m.failure, std::fabs(static_cast<Extended>(p.DA)), p.ARES));
  check_pending(m.failure, site::after_pa);
  const double PB =
      store_double(m.failure, divide(m.failure, std::fabs(static_cast<Extended>(p.DB)), p.BRES));
  check_pending(m.failure, site::after_pb);

  const Extended half_width = static_cast<Extended>(PA) / 2;
  const Extended half_height = static_cast<Extended>(PB) / 2;
  for (SteppedLoop x(m.failure, p.A1 + half_width, p.A2 - half_width, PA, scan_x_loop_sites);
       x.runs(); x.advance()) {
    // A column may hold no cell at all (B1 beyond B2), and a step too small to
    // move X never ends this loop: the window must still take its close button.
    pace_display(m, 1);
    for (SteppedLoop y(m.failure, p.B1 + half_height, p.B2 - half_height, PB, scan_y_loop_sites);
         y.runs(); y.advance())
      visit(x.value(), y.value(), PA, PB);
  }
}

// Draws the picture of the rectangle A1 ... A2 by B1 ... B2 through the world
// window, which must already map it onto the viewport, painting each cell as
// soon as its count is known. Esc ends the program inside; so does a failure.
template <class KeyPoll = EscKeyPoll>
void scan_region(Machine& m, const PlotParameters& p) {
  // With NMAX <= 1 the iteration takes no step and so never looks at the
  // keyboard; a cell step too small to move X or Y would then leave an endless
  // scan that nothing stops. In that case the scan itself takes one key per
  // cell, after the count and before the painting, so that Esc still ends it
  // (and leaves that cell unpainted, as during an iteration).
  const bool iteration_polls = p.NMAX > 1;
  for_each_cell_centre(m, p, [&](double X, double Y, double PA, double PB) {
    // The count depends on nothing but the cell centre and NMAX.
    const float I = escape_count<KeyPoll>(m, X, Y, p.NMAX);
    if (!iteration_polls) KeyPoll::poll(m);
    colour_cell(m, X, Y, PA, PB, I, p);
  });
}

extern template void scan_region<EscKeyPoll>(Machine&, const PlotParameters&);

}  // namespace mandel16
