#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "render/kernels/kernels.h"
#include "render/scan/cell_batch.h"

namespace mandel16 {

// Between two kernel calls a counting thread publishes its batches' progress
// and looks whether it is to stop. A call advances the cells of the batches
// taken by about a million steps at most, each by this many over the number
// of batches: so that the program's end never waits long for the workers,
// and the drawing thread, iterating batches itself, looks at the keyboard and
// the window within a frame.
inline constexpr std::uint64_t steps_per_call = (1 << 20) / CellBatch::capacity;

// How every counter of the count ring iterates its cells, with the limit NMAX:
// the same counts, steps and failures wherever a batch is counted.
inline kernels::EscapeRun ring_escape_run(float NMAX) {
  return kernels::EscapeRun{.NMAX = NMAX,
                            .step_budget = steps_per_call,
                            .watch_cycles = true,
                            .method = kernels::StepMethod::certified};
}

// Makes `cell` the cell at X, Y before its first step, built in place: a cell
// built whole and then copied is read back in wide words from the narrower
// stores that built it, which the processor cannot forward, at a stall for
// every cell.
inline void start_cell(kernels::EscapeCell& cell, double X, double Y) {
  ::new (&cell) kernels::EscapeCell(kernels::fresh_cell(X, Y));
}

}  // namespace mandel16
