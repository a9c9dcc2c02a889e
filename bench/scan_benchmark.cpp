// The headless region scan.
//
// One cell at a time: the whole set, 412 x 412 boxes with NMAX 200, once with
// the program's key poll after every step and once with a poll that does
// nothing: the difference is what watching for Esc costs. The iteration alone,
// over the same cell centres without painting, shows that cost against the
// arithmetic only.
//
// In parallel: the program's scan with its counts worked out by worker
// threads and the drawing thread, with no worker (the drawing thread alone,
// as on one CPU), one, a few, and as many as the program uses (one per CPU
// the process may use beside the drawing thread's), for the shallow picture (the same whole
// set) and a deep one (100 x 100 cells of side 10^-3 around (-0.74, 0.1),
// NMAX 100000), and the whole scan of the seahorse (412 x 412 cells over
// -0.75 ... -0.74 by 0.105 ... 0.115, NMAX 5000), with the CPU time of every
// thread (cpu_ms), which grows with the workers where they wait or their
// lanes stand idle; the whole scan with its painting on the one drawing
// thread, and the counts and placements alone, which show what the workers
// scale to.
// The painting alone, with colour_cell and from the workers' placements, is
// the least time any scan of its kind can take.
//
// The whole program: the default picture (the whole set, 412 x 412, NMAX 200,
// boxes) from the moment the last dialog answer is taken to the moment the
// program waits at the new-picture question.
//
// The timings vary with the machine's load; compare the best of several
// interleaved runs:
//   scan_benchmark --benchmark_repetitions=20 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/picture_cycle.h"
#include "app/run_program.h"
#include "core/site_numbers.h"
#include "platform/headless_platform.h"
#include "platform/key_script.h"
#include "render/escape_count.h"
#include "render/kernels/kernels.h"
#include "render/scan/cell_centres.h"
#include "render/scan/cell_painting.h"
#include "render/scan/count_ring.h"
#include "render/scan/parallel_scan.h"
#include "render/scan/region_scan.h"
#include "render/scan/sequential_scan.h"
#include "render/scan/worker_team.h"
#include "screen/graphics_screen.h"
#include "screen/machine.h"

namespace mandel16 {
namespace {

struct NoKeyPoll {
  static void poll(Machine&) {}
};

PlotParameters picture(double A1, double A2, double B1, double B2, float cells, float NMAX) {
  return PlotParameters{.A1 = A1,
                        .A2 = A2,
                        .B1 = B1,
                        .B2 = B2,
                        .DA = A2 - A1,
                        .DB = B2 - B1,
                        .ARES = cells,
                        .BRES = cells,
                        .NMAX = NMAX,
                        .GRADE = "",
                        .LINEPOINT = "L"};
}

const PlotParameters whole_set = picture(-2, 1, -1.5, 1.5, 412, 200);
const PlotParameters cardioid_square = picture(-0.7405, -0.7395, 0.0995, 0.1005, 100, 100000);
const PlotParameters seahorse = picture(-0.75, -0.74, 0.105, 0.115, 412, 5000);

void set_up_screen(Machine& m, const PlotParameters& p) {
  set_graphics_mode(m, site::set_graphics_mode);
  set_picture_viewport(m);
  set_world_window(m, static_cast<float>(p.A1), static_cast<float>(p.B2), static_cast<float>(p.A2),
                   static_cast<float>(p.B1), site::set_world_window);
}

// The cell centres of a scan, in scan order.
std::vector<CellCentre> centres_of(Machine& m, const PlotParameters& p) {
  std::vector<CellCentre> centres;
  CellCentres scan(m, p);
  while (const std::optional<CellCentre> centre = scan.next()) centres.push_back(*centre);
  return centres;
}

// The cells in scan order with their counts, and the iteration steps they
// take in all (the key polls of the sequential scan), worked out by a kernel.
struct ScanWork {
  std::vector<kernels::EscapeCell> cells;
  std::int64_t steps = 0;
};

ScanWork work_of(const PlotParameters& p) {
  HeadlessPlatform platform;
  Machine m(platform);
  set_up_screen(m, p);
  ScanWork work;
  for (const CellCentre& centre : centres_of(m, p))
    work.cells.push_back(kernels::fresh_cell(centre.X, centre.Y));
  kernels::iterate_cells(kernels::fastest_kernel(), work.cells, {.NMAX = p.NMAX});
  for (const kernels::EscapeCell& cell : work.cells)
    work.steps += static_cast<std::int64_t>(cell.steps);
  return work;
}

void count_rates(benchmark::State& state, const ScanWork& work) {
  using benchmark::Counter;
  state.counters["steps"] =
      Counter(static_cast<double>(work.steps), Counter::kIsIterationInvariantRate);
  state.counters["cells"] =
      Counter(static_cast<double>(work.cells.size()), Counter::kIsIterationInvariantRate);
}

template <class KeyPoll>
void BM_ScanWholeSet(benchmark::State& state) {
  HeadlessPlatform platform;
  Machine m(platform);
  set_up_screen(m, whole_set);
  for (auto _ : state) {
    scan_region_sequentially<KeyPoll>(m, whole_set);
    benchmark::DoNotOptimize(m.screen.pixels.data());
  }
  count_rates(state, work_of(whole_set));
}

template <class KeyPoll>
void BM_IterateWholeSet(benchmark::State& state) {
  const ScanWork work = work_of(whole_set);
  HeadlessPlatform platform;
  Machine m(platform);
  for (auto _ : state) {
    for (const kernels::EscapeCell& cell : work.cells)
      benchmark::DoNotOptimize(escape_count<KeyPoll>(m, cell.X, cell.Y, whole_set.NMAX));
  }
  count_rates(state, work);
}

// The CPU time of every thread of the process so far, in milliseconds.
double process_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void BM_ParallelScan(benchmark::State& state, const PlotParameters& p) {
  WorkerTeam workers(static_cast<unsigned>(state.range(0)));
  HeadlessPlatform platform;
  Machine m(platform);
  set_up_screen(m, p);
  const double cpu_before = process_cpu_ms();
  for (auto _ : state) {
    scan_region_in_parallel(m, p, workers);
    benchmark::DoNotOptimize(m.screen.pixels.data());
  }
  // The workers' CPU time with the drawing thread's: what sharing out costs.
  state.counters["cpu_ms"] =
      benchmark::Counter(process_cpu_ms() - cpu_before, benchmark::Counter::kAvgIterations);
  count_rates(state, work_of(p));
}

// A picture's screen, its cells in scan order with their counts, and their size.
struct PictureCells {
  explicit PictureCells(const PlotParameters& p) : work(work_of(p)) {
    set_up_screen(m, p);
    centres = centres_of(m, p);
    const CellCentres scan(m, p);
    PA = scan.PA();
    PB = scan.PB();
  }

  ScanWork work;
  HeadlessPlatform platform;
  Machine m{platform};
  std::vector<CellCentre> centres;
  double PA = 0, PB = 0;
};

// The count ring alone: every count worked out and placed, in the order of
// the scan, and nothing painted.
void BM_RingCounts(benchmark::State& state, const PlotParameters& p) {
  WorkerTeam workers(static_cast<unsigned>(state.range(0)));
  const PictureCells picture(p);
  const CellPlacing placing(picture.m.screen, p, picture.PA, picture.PB);
  for (auto _ : state) {
    CountRing ring(workers, CountRing::size_for(workers), p.NMAX, placing);
    const auto take_next = [&] {
      while (!ring.next(CountRing::Clock::time_point::max())) {
      }
    };
    for (const CellCentre& centre : picture.centres) {
      while (!ring.has_room()) take_next();
      ring.add(centre);
    }
    ring.flush();
    while (ring.has_next()) take_next();
  }
  count_rates(state, picture.work);
}

// How BM_PaintOnly paints: as the sequential scan paints, and from the cells'
// placements one by one, or in runs of a batch, as the parallel scan paints
// once its workers have placed them.
enum class Painting { colour_cell, placed, placed_runs };

// The painting alone, on the one drawing thread, of every cell with its count
// known. No scan can be faster than its painting.
void BM_PaintOnly(benchmark::State& state, const PlotParameters& p, Painting painting) {
  PictureCells picture(p);
  const std::vector<CellCentre>& centres = picture.centres;
  const std::vector<kernels::EscapeCell>& cells = picture.work.cells;
  Machine& m = picture.m;
  const CellPlacing placing(m.screen, p, picture.PA, picture.PB);
  std::vector<CellPlacer::RememberedSpan> kept_rows(placing.kept_rows());
  CellPlacer placer(placing, kept_rows);
  std::vector<CellPlacement> placements(centres.size());
  for (std::size_t i = 0; i < centres.size(); ++i)
    placer.place(centres[i], cells[i].I, cells[i].steps, placements[i]);
  for (auto _ : state) {
    if (painting == Painting::placed_runs) {
      for (std::size_t first = 0; first < centres.size();) {
        const std::size_t count = std::min(CellBatch::capacity, centres.size() - first);
        first += paint_placements(m, count, [&](std::size_t i) -> const CellPlacement& {
          return placements[first + i];
        });
      }
    } else {
      for (std::size_t i = 0; i < centres.size(); ++i) {
        if (painting == Painting::placed)
          paint_placed_cell(
              m, placements[i], [&] { return centres[i]; }, picture.PA, picture.PB, cells[i].I, p);
        else
          colour_cell(m, centres[i].X, centres[i].Y, picture.PA, picture.PB, cells[i].I, p);
      }
    }
    benchmark::DoNotOptimize(m.screen.pixels.data());
  }
  count_rates(state, picture.work);
}

// The headless platform, noting when the program waits for keys: a wait that
// returns has delivered the answer the program takes next; the wait after the
// last answer is the new-picture question's.
class KeyWaitClock : public HeadlessPlatform {
 public:
  using Clock = std::chrono::steady_clock;
  using HeadlessPlatform::HeadlessPlatform;

  bool wait_for_keys(const Framebuffer& pixels, KeyQueue& keys) override {
    last_wait_ = Clock::now();
    const bool open = HeadlessPlatform::wait_for_keys(pixels, keys);
    last_delivery_ = Clock::now();
    return open;
  }

  // From the delivery of the last answer to the wait that found no more.
  Clock::duration answer_to_question() const { return last_wait_ - last_delivery_; }

 private:
  Clock::time_point last_wait_, last_delivery_;
};

void BM_DefaultPictureAnswerToQuestion(benchmark::State& state) {
  // Each answer typed only when the program waits for it.
  const KeyBatches default_picture = parse_key_script(
      "-2{Enter}{Wait}1{Enter}{Wait}-1.5{Enter}{Wait}1.5{Enter}{Wait}412{Enter}{Wait}"
      "412{Enter}{Wait}200{Enter}{Wait}N{Enter}{Wait}L{Enter}");
  for (auto _ : state) {
    KeyWaitClock platform(default_picture);
    Machine m(platform);
    std::string terminal;
    try {
      run_program(m, terminal);
      state.SkipWithError("the program ended before the new-picture question");
      return;
    } catch (const KeysExhausted&) {
    }
    state.SetIterationTime(std::chrono::duration<double>(platform.answer_to_question()).count());
  }
}

// The parallel benchmarks run with no worker, with one, with a few, and with as
// many as the program sets to work: one per CPU beside the drawing thread's.
void one_and_all_cores(benchmark::internal::Benchmark* b) {
  b->ArgName("workers")->Arg(0)->Arg(1);
  const auto all = static_cast<int>(WorkerTeam().size());
  for (int workers = 4; workers < all; workers *= 2) b->Arg(workers);
  if (all > 1) b->Arg(all);
  b->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ScanWholeSet<EscKeyPoll>)
    ->Name("sequential_scan/shallow/real_key_poll")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanWholeSet<NoKeyPoll>)
    ->Name("sequential_scan/shallow/no_key_poll")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterateWholeSet<EscKeyPoll>)
    ->Name("sequential_iteration/shallow/real_key_poll")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterateWholeSet<NoKeyPoll>)
    ->Name("sequential_iteration/shallow/no_key_poll")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_ParallelScan, shallow, whole_set)
    ->Name("parallel_scan/shallow")
    ->Apply(one_and_all_cores);
BENCHMARK_CAPTURE(BM_ParallelScan, deep, cardioid_square)
    ->Name("parallel_scan/deep")
    ->Apply(one_and_all_cores);
BENCHMARK_CAPTURE(BM_ParallelScan, seahorse, seahorse)
    ->Name("parallel_scan/seahorse")
    ->Apply(one_and_all_cores);
BENCHMARK_CAPTURE(BM_RingCounts, shallow, whole_set)
    ->Name("ring_counts/shallow")
    ->Apply(one_and_all_cores);
BENCHMARK_CAPTURE(BM_RingCounts, deep, cardioid_square)
    ->Name("ring_counts/deep")
    ->Apply(one_and_all_cores);

BENCHMARK_CAPTURE(BM_PaintOnly, shallow, whole_set, Painting::placed)
    ->Name("paint_only/shallow/placed")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintOnly, shallow, whole_set, Painting::placed_runs)
    ->Name("paint_only/shallow/placed_runs")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintOnly, shallow, whole_set, Painting::colour_cell)
    ->Name("paint_only/shallow/colour_cell")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintOnly, deep, cardioid_square, Painting::placed)
    ->Name("paint_only/deep/placed")
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_DefaultPictureAnswerToQuestion)
    ->Name("program/default_picture/answer_to_question")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mandel16
