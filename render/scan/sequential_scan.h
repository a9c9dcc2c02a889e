#pragma once

#include <optional>

#include "render/esc_key_poll.h"
#include "render/escape_count.h"
#include "render/plot_parameters.h"
#include "render/scan/cell_centres.h"
#include "render/scan/cell_painting.h"
#include "screen/machine.h"

namespace mandel16 {

// The scan taken literally, one cell after the other on this thread, with
// KeyPoll looking at the keyboard after every iteration step: the reference
// for every faster scan.
template <class KeyPoll = EscKeyPoll>
void scan_region_sequentially(Machine& m, const PlotParameters& p) {
  // With NMAX <= 1 the iteration takes no step and so never looks at the
  // keyboard: keys typed meanwhile wait for the next prompt. Only a scan that
  // can no longer end by itself, a loop whose step has been seen not to move
  // its variable, then takes one key per cell, after the count and before the
  // painting, so that Esc still ends it (and leaves that cell unpainted, as
  // during an iteration).
  const bool iteration_polls = p.NMAX > 1;
  CellCentres centres(m, p);
  while (const std::optional<CellCentre> centre = centres.next()) {
    // The count depends on nothing but the cell centre and NMAX.
    const float I = escape_count<KeyPoll>(m, centre->X, centre->Y, p.NMAX);
    if (!iteration_polls && centres.stalled()) KeyPoll::poll(m);
    colour_cell(m, centre->X, centre->Y, centres.PA(), centres.PB(), I, p);
  }
}

extern template void scan_region_sequentially<EscKeyPoll>(Machine&, const PlotParameters&);

}  // namespace mandel16
