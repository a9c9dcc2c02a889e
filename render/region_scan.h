#pragma once

#include <optional>

#include "render/cell_centres.h"
#include "render/colour_bands.h"
#include "render/escape_count.h"
#include "render/plot_parameters.h"
#include "render/scan_key_poll.h"
#include "render/scan_workers.h"
#include "screen/machine.h"

namespace mandel16 {

// Visits the cells column by column, by X from A1 toward A2 and within a
// column by Y from B1 toward B2, calling visit(X, Y, PA, PB) with each cell
// centre and the cell size.
template <class CellVisit>
void for_each_cell_centre(Machine& m, const PlotParameters& p, CellVisit&& visit) {
  CellCentres centres(m, p);
  while (const std::optional<CellCentre> centre = centres.next())
    visit(centre->X, centre->Y, centres.PA(), centres.PB());
}

// Draws the picture of the rectangle A1 ... A2 by B1 ... B2 through the world
// window, which must already map it onto the viewport, painting each cell as
// soon as its count is known. Esc ends the program inside; so does a failure.
// The counts are worked out with the fastest exact kernel
// (scan_region_in_parallel), by the worker threads and this one, or by this
// one alone where there are no workers or the picture is too small to gain
// from them; one cell at a time where no cell takes a step or the
// processor's arithmetic is not set up for the fast kernels. The picture is
// the same.
void scan_region(Machine& m, const PlotParameters& p, ScanWorkers& workers);

// The scan taken literally, one cell after the other on this thread, with
// KeyPoll looking at the keyboard after every iteration step: the reference
// for every faster scan.
template <class KeyPoll = EscKeyPoll>
void scan_region_sequentially(Machine& m, const PlotParameters& p) {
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

extern template void scan_region_sequentially<EscKeyPoll>(Machine&, const PlotParameters&);

}  // namespace mandel16
