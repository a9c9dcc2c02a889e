// The cardioid trap (never_escapes) alone, on one core: the calls that the
// cycle watch's saves make in a picture (inside the main cardioid), replayed
// in the order the saves come (save after save, each cell in the scan's
// order), without the kernels' steps between them. A call that settles its
// cell ends the cell's calls; a cell whose z repeats exactly, which the watch
// settles too, goes on here.
// "calls" per picture; items per second are calls per second.
//
// Pictures as in kernel_benchmark: the whole set at NMAX 200, the seahorse
// at NMAX 5000, the deep square inside the main cardioid at NMAX 100000.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "render/kernels/kernels.h"
#include "render/kernels/private/cardioid_trap.h"
#include "render/kernels/private/cell_progress.h"
#include "tests/render/kernels/picture_cells.h"

namespace mandel16::kernels {
namespace {

struct TrapCall {
  double X, Y;
  float X1, Y1;
};

// Every cell's saves until it escapes, reaches NMAX or is trapped, as the
// fastest kernel iterates it between them.
std::vector<TrapCall> calls_at_saves(const PictureArea& area, float NMAX) {
  const auto save_due = [](const EscapeCell& cell) { return cell.saved_at + cell.span; };
  std::vector<EscapeCell> running = picture_cells(area);
  const RunLimits limits = run_limits({.NMAX = NMAX});
  std::vector<TrapCall> calls;
  while (!running.empty()) {
    // The saves come in turn: the earliest of any cell next, for every cell
    // due then, each iterated with the cells saved last at the same step;
    // the others wait.
    std::uint64_t next_save = UINT64_MAX;
    for (const EscapeCell& cell : running) next_save = std::min(next_save, save_due(cell));
    std::vector<EscapeCell> due, waiting;
    for (const EscapeCell& cell : running)
      (save_due(cell) == next_save ? due : waiting).push_back(cell);
    std::stable_sort(due.begin(), due.end(),
                     [](const EscapeCell& a, const EscapeCell& b) { return a.steps < b.steps; });
    for (auto first = due.begin(); first != due.end();) {
      const auto last = std::find_if(first, due.end(), [&](const EscapeCell& cell) {
        return cell.steps != first->steps;
      });
      iterate_cells(fastest_kernel(), {first, last},
                    {.NMAX = NMAX, .step_budget = next_save - first->steps, .watch_cycles = false});
      first = last;
    }
    for (EscapeCell& cell : due) {
      if (cell.status != CellStatus::running) continue;
      if (may_lie_in_main_cardioid(cell.X, cell.Y))
        calls.push_back({cell.X, cell.Y, cell.X1, cell.Y1});
      if (pass_cycle_watch_save(cell, limits)) waiting.push_back(cell);
    }
    running = std::move(waiting);
  }
  return calls;
}

void trap_calls(benchmark::State& state, const PictureArea& area, float NMAX) {
  const std::vector<TrapCall> calls = calls_at_saves(area, NMAX);
  std::int64_t settled = 0;
  for (auto _ : state) {
    settled = 0;
    for (const TrapCall& call : calls) settled += never_escapes(call.X, call.Y, call.X1, call.Y1);
    benchmark::DoNotOptimize(settled);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(calls.size()) * state.iterations());
  state.counters["calls"] = static_cast<double>(calls.size());
  state.counters["settled"] = static_cast<double>(settled);
}

BENCHMARK_CAPTURE(trap_calls, shallow, whole_set, 200.0f)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(trap_calls, seahorse, seahorse_valley, 5000.0f)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(trap_calls, deep, cardioid_square, 100000.0f)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mandel16::kernels
