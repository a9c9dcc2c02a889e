// The headless scan of the whole set, 412 x 412 boxes with NMAX 200, once with
// the program's key poll after every step and once with a poll that does
// nothing: the difference is what watching for Esc costs. The iteration alone,
// over the same cell centres without painting, shows that cost against the
// arithmetic only. The timings vary with the machine's load; compare the best
// of several interleaved runs:
//   scan_benchmark --benchmark_repetitions=20 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/headless_platform.h"
#include "render/escape_count.h"
#include "render/region_scan.h"
#include "screen/graphics_screen.h"
#include "screen/machine.h"
#include "screen/site_numbers.h"

namespace mandel16 {
namespace {

struct NoKeyPoll {
  static void poll(Machine&) {}
};

// Counts the iteration steps of one scan (one poll per step).
struct StepCountingPoll {
  static inline std::int64_t steps = 0;
  static void poll(Machine&) { ++steps; }
};

PlotParameters whole_set() {
  return PlotParameters{.A1 = -2,
                        .A2 = 1,
                        .B1 = -1.5,
                        .B2 = 1.5,
                        .DA = 3,
                        .DB = 3,
                        .ARES = 412,
                        .BRES = 412,
                        .NMAX = 200,
                        .GRADE = "",
                        .LINEPOINT = "L"};
}

void set_up_screen(Machine& m, const PlotParameters& p) {
  set_graphics_mode(m, site::set_graphics_mode);
  set_viewport(m, 4, 4, 416, 416, 0, 11, site::set_viewport);
  set_world_window(m, static_cast<float>(p.A1), static_cast<float>(p.B2), static_cast<float>(p.A2),
                   static_cast<float>(p.B1), site::set_world_window);
}

// The cell centres in scan order and the iteration steps they take in all.
struct ScanWork {
  std::vector<std::pair<double, double>> centres;
  std::int64_t steps = 0;
};

ScanWork work_of(const PlotParameters& p) {
  HeadlessPlatform platform;
  Machine m(platform);
  set_up_screen(m, p);
  ScanWork work;
  for_each_cell_centre(
      m, p, [&](double X, double Y, double, double) { work.centres.emplace_back(X, Y); });
  StepCountingPoll::steps = 0;
  scan_region<StepCountingPoll>(m, p);
  work.steps = StepCountingPoll::steps;
  return work;
}

void count_rates(benchmark::State& state, const ScanWork& work) {
  using benchmark::Counter;
  state.counters["steps"] =
      Counter(static_cast<double>(work.steps), Counter::kIsIterationInvariantRate);
  state.counters["cells"] =
      Counter(static_cast<double>(work.centres.size()), Counter::kIsIterationInvariantRate);
}

template <class KeyPoll>
void BM_ScanWholeSet(benchmark::State& state) {
  const PlotParameters p = whole_set();
  const ScanWork work = work_of(p);
  HeadlessPlatform platform;
  Machine m(platform);
  set_up_screen(m, p);
  for (auto _ : state) {
    scan_region<KeyPoll>(m, p);
    benchmark::DoNotOptimize(m.screen.pixels.data());
  }
  count_rates(state, work);
}

template <class KeyPoll>
void BM_IterateWholeSet(benchmark::State& state) {
  const PlotParameters p = whole_set();
  const ScanWork work = work_of(p);
  HeadlessPlatform platform;
  Machine m(platform);
  for (auto _ : state) {
    for (const auto& [X, Y] : work.centres)
      benchmark::DoNotOptimize(escape_count<KeyPoll>(m, X, Y, p.NMAX));
  }
  count_rates(state, work);
}

BENCHMARK(BM_ScanWholeSet<EscKeyPoll>)
    ->Name("scan_whole_set/real_key_poll")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanWholeSet<NoKeyPoll>)
    ->Name("scan_whole_set/no_key_poll")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterateWholeSet<EscKeyPoll>)
    ->Name("iterate_whole_set/real_key_poll")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterateWholeSet<NoKeyPoll>)
    ->Name("iterate_whole_set/no_key_poll")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mandel16
