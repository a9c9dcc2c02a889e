// Steps per second of the escape-time kernels on one core, against a plain
// double loop that keeps z in doubles (fast, but not the scan's results):
// every kernel this processor runs, the portable one included.
//
// Shallow: the whole set, 412 x 412 cells, NMAX 200; the same at NMAX 2000.
// Seahorse: 412 x 412 cells on the boundary in the seahorse valley, NMAX
// 5000, where most cells escape late or settle by the cycle watch. Deep:
// 100 x 100 cells inside the main cardioid, NMAX 100000, where every cell runs
// to the limit unless the cycle watch settles it. "steps" counts the steps the scan would
// take (its key polls), also those a found cycle makes unnecessary.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bench/plain_double_loop.h"
#include "render/kernels/kernels.h"
#include "tests/render/kernels/picture_cells.h"

namespace mandel16::kernels {
namespace {

struct Picture {
  PictureArea area;
  float NMAX;
};

const Picture shallow{whole_set, 200};
const Picture nmax2000{whole_set, 2000};
const Picture seahorse{seahorse_valley, 5000};
const Picture deep{cardioid_square, 100000};

void report(benchmark::State& state, std::uint64_t steps_per_picture, std::size_t cells) {
  state.SetItemsProcessed(static_cast<std::int64_t>(steps_per_picture) * state.iterations());
  state.counters["steps"] = static_cast<double>(steps_per_picture);
  state.counters["cells"] = static_cast<double>(cells);
}

void plain_double_loop(benchmark::State& state, const Picture& picture) {
  const std::vector<EscapeCell> cells = picture_cells(picture.area);
  std::uint64_t steps = 0;
  for (auto _ : state) {
    steps = 0;
    for (const EscapeCell& cell : cells) steps += plain_double_steps(cell.X, cell.Y, picture.NMAX);
    benchmark::DoNotOptimize(steps);
  }
  report(state, steps, cells.size());
}

void kernel_picture(benchmark::State& state, Kernel kernel, StepMethod method, bool watch_cycles,
                    const Picture& picture) {
  const std::vector<EscapeCell> fresh = picture_cells(picture.area);
  std::vector<EscapeCell> cells;
  for (auto _ : state) {
    state.PauseTiming();
    cells = fresh;
    state.ResumeTiming();
    iterate_cells(kernel, cells,
                  {.NMAX = picture.NMAX, .watch_cycles = watch_cycles, .method = method});
    benchmark::ClobberMemory();
  }
  std::uint64_t steps = 0;
  for (const EscapeCell& cell : cells) steps += cell.steps;
  report(state, steps, cells.size());
}

struct Config {
  const char* name;
  StepMethod method;
  bool watch_cycles;
};

// The reference steps one way; the kernels on the double emulation each way.
constexpr Config reference_configs[] = {{"", StepMethod::emulated, false},
                                        {"_watching", StepMethod::emulated, true}};
constexpr Config emulation_configs[] = {{"_emulated", StepMethod::emulated, false},
                                        {"_certified", StepMethod::certified, false},
                                        {"_certified_watching", StepMethod::certified, true}};

// Every kernel that this build has and this processor runs: the portable one
// everywhere, the vector kernels of this processor's architecture.
[[maybe_unused]] const bool registered = [] {
  const std::pair<const char*, const Picture*> pictures[] = {{"shallow", &shallow},
                                                             {"nmax2000", &nmax2000},
                                                             {"seahorse", &seahorse},
                                                             {"deep", &deep}};
  for (const auto& [picture_name, picture] : pictures) {
    const std::string prefix = picture_name;
    benchmark::RegisterBenchmark((prefix + "_plain_double").c_str(), plain_double_loop, *picture)
        ->Unit(benchmark::kMillisecond);
    for (Kernel kernel : every_kernel) {
      if (!kernel_available(kernel)) continue;
      const std::span<const Config> configs = kernel == Kernel::reference
                                                  ? std::span<const Config>(reference_configs)
                                                  : emulation_configs;
      for (const Config& config : configs)
        benchmark::RegisterBenchmark((prefix + "_" + kernel_name(kernel) + config.name).c_str(),
                                     kernel_picture, kernel, config.method, config.watch_cycles,
                                     *picture)
            ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
}  // namespace mandel16::kernels
