#include "render/scan/parallel_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/key.h"
#include "core/outside_counters.h"
#include "platform/headless_platform.h"
#include "render/scan/region_scan.h"
#include "render/scan/run_count.h"
#include "render/scan/sequential_scan.h"
#include "render/scan/usable_cpus.h"
#include "screen/display_pacing.h"
#include "screen/machine.h"
#include "tests/support/picture_fixture.h"
#include "tests/support/thread_count.h"
#include "tests/support/typed_keys.h"

namespace mandel16 {
namespace {

using test_support::PictureFixture;
using test_support::region;
using test_support::report_of_end;
using test_support::steady_thread_count;
using test_support::threads_of_this_process;
using test_support::typed;

using Scan = std::function<void(Machine&, const PlotParameters&)>;

// How a scan left the machine.
struct ScanResult {
  std::vector<std::uint8_t> pixels;
  std::vector<Key> keys_left;
  std::optional<std::string> report;  // none when the scan returned; empty for a normal end
};

// Runs `scan` over `p` on a fresh screen whose world window is that of
// `window`, with `keys` queued before it starts.
ScanResult run_scan(const Scan& scan, const PlotParameters& p, const std::vector<Key>& keys,
                    const PlotParameters& window) {
  PictureFixture f(window);
  f.m.keys.assign(keys.begin(), keys.end());
  ScanResult result;
  try {
    scan(f.m, p);
  } catch (const ProgramEnd& end) {
    result.report = end.report;
  }
  result.pixels.assign(f.m.screen.pixels.begin(), f.m.screen.pixels.end());
  result.keys_left.assign(f.m.keys.begin(), f.m.keys.end());
  return result;
}

// With workers of its own.
Scan in_parallel(unsigned threads) {
  return [threads](Machine& m, const PlotParameters& p) {
    WorkerTeam workers(threads);
    scan_region_in_parallel(m, p, workers);
  };
}

// With workers that other scans have used before.
Scan in_parallel_with(WorkerTeam& workers) {
  return
      [&workers](Machine& m, const PlotParameters& p) { scan_region_in_parallel(m, p, workers); };
}

// Counters outside the program's memory, played here: each wait lets one
// report come, of the newest work (so that runs report out of scan order), a
// kernel call of it at a time (so that cells report their progress before
// their end); every `lose_every`-th work handed out is lost.
class TestCounters : public OutsideCounters {
 public:
  TestCounters(std::size_t counters, std::size_t lose_every)
      : counters_(counters), lose_every_(lose_every) {}

  std::size_t size() const override { return counters_; }
  void begin(float NMAX) override {
    NMAX_ = NMAX;
    end();
  }
  void end() override {
    works_.clear();
    lost_.clear();
  }
  bool has_room() const override { return works_.size() + lost_.size() < 2 * counters_; }
  void hand_out(std::uint32_t work, std::span<const double> centres) override {
    if (lose_every_ > 0 && ++handed_out_ % lose_every_ == 0) {
      lost_.push_back(work);
      return;
    }
    Work& held = works_.emplace_back(work, RunCount(centres.size() / 2, NMAX_));
    std::copy(centres.begin(), centres.end(), held.count.centres().begin());
  }
  bool take_report(Report& report) override {
    if (allowed_ == 0) return false;
    if (!lost_.empty()) {
      report = Report{.work = lost_.back(), .final = true, .lost = true, .cells = {}};
      lost_.pop_back();
    } else if (!works_.empty()) {
      Work& newest = works_.back();
      const bool final = newest.count.advance();
      counts_.assign(newest.count.counts().begin(), newest.count.counts().end());
      report = Report{.work = newest.work, .final = final, .cells = counts_};
      if (final) works_.pop_back();
    } else {
      return false;
    }
    --allowed_;
    return true;
  }
  void wait_for_report(Clock::time_point) override { allowed_ = 1; }

 private:
  struct Work {
    Work(std::uint32_t work, RunCount count) : work(work), count(std::move(count)) {}
    std::uint32_t work;
    RunCount count;
  };
  const std::size_t counters_;
  const std::size_t lose_every_;
  float NMAX_ = 0;
  std::size_t handed_out_ = 0;
  std::size_t allowed_ = 0;
  std::vector<Work> works_;
  std::vector<std::uint32_t> lost_;
  std::vector<OutsideCellCount> counts_;
};

Scan outside(std::size_t counters, std::size_t lose_every) {
  return [=](Machine& m, const PlotParameters& p) {
    TestCounters outside(counters, lose_every);
    WorkerTeam none(0);
    scan_region_in_parallel(m, p, none, &outside);
  };
}

const Scan sequentially = [](Machine& m, const PlotParameters& p) {
  scan_region_sequentially(m, p);
};

// The ways of scanning held against the one-cell-at-a-time scan.
struct NamedScan {
  const char* name;
  Scan scan;
};
const NamedScan parallel_scans[] = {
    {"the drawing thread alone", in_parallel(0)},
    {"one worker", in_parallel(1)},
    {"three workers", in_parallel(3)},
    // No thread waits awake then: every wait is a sleep.
    {"more workers than CPUs", in_parallel(usable_cpus() + 1)},
    {"the program's scan",
     [](Machine& m, const PlotParameters& p) {
       WorkerTeam workers;
       scan_region(m, p, workers);
     }},
    {"counters outside", outside(3, 0)},
    {"counters outside that lose works", outside(2, 3)},
    {"counters outside beside a worker",
     [](Machine& m, const PlotParameters& p) {
       TestCounters counters(2, 0);
       WorkerTeam worker(1);
       scan_region_in_parallel(m, p, worker, &counters);
     }},
    {"the program's scan without workers",
     [](Machine& m, const PlotParameters& p) {
       WorkerTeam none(0);
       scan_region(m, p, none);
     }},
};

// Returns what the sequential scan did.
ScanResult expect_same_as_sequential(const std::string& name, const PlotParameters& p,
                                     const std::vector<Key>& keys = {},
                                     const std::optional<PlotParameters>& window = std::nullopt) {
  const ScanResult expected = run_scan(sequentially, p, keys, window.value_or(p));
  for (const NamedScan& parallel : parallel_scans) {
    const ScanResult actual = run_scan(parallel.scan, p, keys, window.value_or(p));
    SCOPED_TRACE(name + ", " + parallel.name);
    EXPECT_EQ(actual.report, expected.report);
    EXPECT_EQ(actual.keys_left, expected.keys_left);
    std::size_t first_difference = 0;
    while (first_difference < expected.pixels.size() &&
           actual.pixels[first_difference] == expected.pixels[first_difference])
      ++first_difference;
    EXPECT_EQ(first_difference, expected.pixels.size())
        << "first different pixel at x " << first_difference % screen_width << ", y "
        << first_difference / screen_width;
  }
  return expected;
}

TEST(ParallelScan, PicturesAreThoseOfTheSequentialScan) {
  struct Case {
    const char* name;
    PlotParameters p;
  };
  const Case cases[] = {
      {"whole set, 206 cells", region(-2, 1, 206, -1.5, 1.5, 206, 200)},
      {"whole set, 412 cells", region(-2, 1, 412, -1.5, 1.5, 412, 200)},
      // Inside the main cardioid near its cusp: every cell runs to the limit.
      {"cardioid square", region(-0.7405, -0.7395, 32, 0.0995, 0.1005, 32, 10000)},
      // A square of side 10^-6 on the boundary: counts of every size, and
      // cell centres far finer than the 32-bit iteration state.
      {"seahorse valley", region(-0.7436443, -0.7436433, 48, 0.1318254, 0.1318264, 48, 3000)},
      {"limit 20.5: the set above every band", region(-2, 1, 48, -1.5, 1.5, 48, 20.5f)},
      {"limit 1: all black", region(-2, 1, 48, -1.5, 1.5, 48, 1)},
      {"limit 0.5: nothing painted", region(-2, 1, 48, -1.5, 1.5, 48, 0.5f)},
      {"A1 beyond A2", region(1, -2, 48, -1.5, 1.5, 48, 200)},
      {"B1 beyond B2", region(-2, 1, 48, 1.5, -1.5, 48, 200)},
      {"negative ARES, A1 below A2", region(-2, 1, -48, -1.5, 1.5, 48, 200)},
      {"negative cell counts, reversed bounds", region(1, -2, -48, 1.5, -1.5, -48, 200)},
      {"points", region(-2, 1, 100, -1.5, 1.5, 100, 200, "P")},
      {"boxes", region(-2, 1, 100, -1.5, 1.5, 100, 200, "L")},
      {"ARES 0", region(-2, 1, 0, -1.5, 1.5, 48, 200)},
      {"BRES 0", region(-2, 1, 48, -1.5, 1.5, 0, 200)},
      // The second column lies at 3 * 2^63: its first cell's R overflows.
      {"overflow in the second column", region(0, 0x1p65, 2, -1, 1, 3, 200)},
      // One column of boxes as wide as the picture, whose cells escape after
      // one step up to row 150, where Y^2 passes the 32-bit range: the
      // overflow comes in the middle of the second batch of cells, after a
      // batch and 22 cells painted.
      {"overflow in the middle of a batch", region(-2, 1, 1, -1.5, 0x1p65, 300, 200)},
  };
  for (const Case& c : cases) expect_same_as_sequential(c.name, c.p);
}

// Cells that lie far off the world window: their corners map beyond the
// 16-bit pixel range, or the first corner lies beyond the 32-bit range (with
// limit 1, so that no iteration step overflows first), and the painting of the
// first of them fails.
TEST(ParallelScan, CellsThatCannotBeMappedFailAsInTheSequentialScan) {
  const PlotParameters window = region(-2, 1, 1, -1.5, 1.5, 1, 200);
  struct Case {
    const char* name;
    PlotParameters p;
    const char* report;
  };
  const Case cases[] = {
      {"boxes off the pixel range", region(1000, 1001, 40, -1.5, 1.5, 40, 200),
       "Error 6 at pgm-ctr: 878"},
      {"points off the pixel range", region(-2, 1, 40, 1000, 1001, 40, 200, "P"),
       "Error 6 at pgm-ctr: 866"},
      {"a corner off the 32-bit range", region(-3.4029e38, -3.4028e38, 40, -1.5, 1.5, 40, 1),
       "Error 6 at pgm-ctr: 878"},
      // The first four columns show, the next ones are clipped away, and
      // from about the 316th on the cells leave the pixel range: the failure
      // comes in the middle of a batch, after about a hundred painted.
      {"boxes that leave the pixel range mid-picture", region(-2, 300, 400, -1.5, 1.5, 40, 200),
       "Error 6 at pgm-ctr: 878"},
      {"points that leave the pixel range mid-picture",
       region(-2, 300, 400, -1.5, 1.5, 40, 200, "P"), "Error 6 at pgm-ctr: 866"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(expect_same_as_sequential(c.name, c.p, {}, window).report, c.report) << c.name;
}

// Columns too long to be repeated from the first, and rows beyond those whose
// pixels are remembered.
TEST(ParallelScan, LongColumnsAreSummedAfresh) {
  const PlotParameters p = region(-2, 1, 2, -1.5, 1.5, 66000, 2);
  EXPECT_EQ(run_scan(in_parallel(3), p, {}, p).pixels, run_scan(sequentially, p, {}, p).pixels);
}

TEST(ParallelScan, OverflowMidColumnIsReportedAfterTheCellsBeforeIt) {
  // One column at X = -1.5: the cell at Y = 2^63 escapes after one step and is
  // painted, the next at 3 * 2^63 overflows at R.
  const PlotParameters p = region(-2, 1, 3, 0, 0x1p65, 2, 200);
  const ScanResult result = run_scan(in_parallel(2), p, typed("ab\033"), p);
  EXPECT_EQ(result.report, "Error 6 at pgm-ctr: 781");
  EXPECT_EQ(result.keys_left, typed("b\033"));  // one step, one key
  expect_same_as_sequential("overflow mid-column", p, typed("ab\033"));
}

// Keys queued before the scan are taken one per iteration step, in order
// ("\033" is Esc).
TEST(ParallelScan, KeysAndEscAreTakenAsByTheSequentialScan) {
  const std::vector<Key> five_esc_two = typed("abcde\033fg");
  struct Case {
    const char* name;
    PlotParameters p;
    std::vector<Key> keys;
    bool esc_ends;  // what the sequential scan does, as a check on the case
    std::size_t keys_left;
  };
  const Case cases[] = {
      // The first cell takes 2 steps, the second (-1.5 lies in the set) 199:
      // Esc ends the program at the second.
      {"Esc in the second cell", region(-2, 1, 3, -1.5, 1.5, 3, 200), five_esc_two, true, 2},
      {"Esc in a cell of many", region(-2, 1, 40, -1.5, 1.5, 40, 200), typed("abcdefghij\033k"),
       true, 1},
      // Four cells of one step each take four keys: Esc is never reached.
      {"keys left over", region(2, 4, 2, -1, 1, 2, 200), five_esc_two, false, 4},
      // Without steps no key is taken, Esc included.
      {"limit 1", region(-2, 1, 3, -1.5, 1.5, 3, 1), five_esc_two, false, 8},
      {"limit 0.5", region(-2, 1, 3, -1.5, 1.5, 3, 0.5f), five_esc_two, false, 8},
      {"limit -3", region(-2, 1, 3, -1.5, 1.5, 3, -3), five_esc_two, false, 8},
      // z = 0 stays put: a million steps at the only cell.
      {"Esc in a long cell", region(-0.5, 0.5, 1, -0.5, 0.5, 1, 1e6f), five_esc_two, true, 2},
      // A limit above every count: the cell at 0 would be iterated until Esc.
      {"Esc in an endless cell", region(-0.5, 0.5, 1, -0.5, 0.5, 1, 3e7f), five_esc_two, true, 2},
  };
  for (const Case& c : cases) {
    const ScanResult sequential = expect_same_as_sequential(c.name, c.p, c.keys);
    EXPECT_EQ(sequential.report == "", c.esc_ends) << c.name;
    EXPECT_EQ(sequential.keys_left.size(), c.keys_left) << c.name;
  }
}

// The only column's X lies beyond the 32-bit range, and the step to the next
// would pass the 64-bit range. The failure of the loop comes only after the
// column's cells, handed out to the workers before it: their first step fails
// first, before it takes a key. Without steps the cells take no key and the
// loop's failure is reported.
TEST(ParallelScan, LoopFailureComesAfterTheCellsVisitedBeforeIt) {
  const PlotParameters window = region(-2, 1, 1, -1.5, 1.5, 1, 200);
  struct Case {
    float NMAX;
    std::string report;
  };
  const Case cases[] = {{200, "Error 6 at pgm-ctr: 708"}, {0.5f, "Error 6 at pgm-ctr: 482"}};
  for (const Case& c : cases) {
    const PlotParameters p = region(0x1p1023, 0x1.fffffffffffffp1023, 1, -1, 1, 2, c.NMAX);
    const ScanResult result = run_scan(in_parallel(2), p, typed("a\033c"), window);
    EXPECT_EQ(result.report, c.report) << c.NMAX;
    EXPECT_EQ(result.keys_left, typed("a\033c")) << c.NMAX;
    expect_same_as_sequential("loop failure", p, typed("a\033c"), window);
  }
}

// Looks at the keyboard after every step as the scan does, but takes no key:
// only the cells and their drawing are counted for the display pacer.
struct NoKeyPoll {
  static void poll(Machine&) {}
};

// Without keys the parallel scan counts for the display pacer only the cells
// and their drawing, every cell's as the one-cell-at-a-time scan counts it,
// also where a run of counted cells is painted at once: 1 for an empty box or
// a point, one more for every 64 pixels of a box, nothing for a count in no
// band, then 1 for the cell, painted or not. The
// clock is set so that the pacer never shows the screen: every look at it
// only starts the next countdown, and the countdown left at the end is the
// same only if every cell's units were.
TEST(ParallelScan, DrawingIsCountedForTheDisplayAsInTheSequentialScan) {
  struct Case {
    const char* name;
    PlotParameters p;
  };
  const Case cases[] = {
      {"whole set, 412 cells", region(-2, 1, 412, -1.5, 1.5, 412, 200)},
      {"boxes of 4 by 4 pixels", region(-2, 1, 100, -1.5, 1.5, 100, 200)},
      {"boxes of 9 by 9 pixels, the set above every band", region(-2, 1, 48, -1.5, 1.5, 48, 20.5f)},
      {"points", region(-2, 1, 100, -1.5, 1.5, 100, 200, "P")},
      {"overflow in the middle of a batch", region(-2, 1, 1, -1.5, 0x1p65, 300, 200)},
  };
  const auto countdown_left = [](const Scan& scan, const PlotParameters& p) {
    PictureFixture f(p);
    f.m.pacer.last_refresh = std::chrono::steady_clock::now() + std::chrono::hours(1);
    try {
      scan(f.m, p);
    } catch (const ProgramEnd&) {
    }
    EXPECT_EQ(f.platform.refreshes(), 0);
    return f.m.pacer.countdown;
  };
  for (const Case& c : cases) {
    const int expected = countdown_left(scan_region_sequentially<NoKeyPoll>, c.p);
    for (const NamedScan& parallel : parallel_scans)
      EXPECT_EQ(countdown_left(parallel.scan, c.p), expected) << c.name << ", " << parallel.name;
  }
}

// Types Esc with its second refresh, and keeps the screen as that refresh
// showed it. The first refresh takes a frame, so that the display pacer's
// next look at the clock shows the screen again.
class EscWithSecondRefresh : public HeadlessPlatform {
 public:
  bool refresh(const Framebuffer& pixels, KeyQueue& keys) override {
    HeadlessPlatform::refresh(pixels, keys);
    if (refreshes() == 1) std::this_thread::sleep_for(DisplayPacer::default_frame_interval);
    if (refreshes() == 2) {
      shown = pixels;
      keys.push_back(Key{key_esc, 1});
    }
    return true;
  }

  Framebuffer shown{};
};

// Keys that a refresh brings in while cells are painted, one by one or a run
// of counted ones at once, are taken by the steps of the cells that follow.
// Every cell here takes a step: the Esc ends the scan before the next cell
// is painted, and the screen stays as the refresh showed it.
TEST(ParallelScan, EscBroughtInByARefreshEndsTheScanBeforeTheNextCell) {
  const PlotParameters p = region(-2, 1, 412, -1.5, 1.5, 412, 200);
  const std::vector<std::uint8_t> whole_picture = run_scan(sequentially, p, {}, p).pixels;
  for (const NamedScan& scan : parallel_scans) {
    EscWithSecondRefresh platform;
    Machine m(platform);
    test_support::set_up_picture_screen(m, p);
    EXPECT_EQ(report_of_end([&] { scan.scan(m, p); }), "") << scan.name;
    EXPECT_EQ(platform.refreshes(), 2) << scan.name;
    EXPECT_TRUE(m.keys.empty()) << scan.name;
    EXPECT_TRUE(m.screen.pixels == platform.shown) << scan.name << ": cells painted after the Esc";
    EXPECT_FALSE(std::equal(whole_picture.begin(), whole_picture.end(), m.screen.pixels.begin()))
        << scan.name << ": the whole picture painted";
  }
}

// After a few refreshes the user closes the window, or types Esc.
class UserEndsLater : public HeadlessPlatform {
 public:
  explicit UserEndsLater(bool closes) : closes_(closes) {}
  bool refresh(const Framebuffer& pixels, KeyQueue& keys) override {
    HeadlessPlatform::refresh(pixels, keys);
    if (refreshes() < 3) return true;
    if (closes_) return false;
    keys.push_back(Key{key_esc, 1});
    return true;
  }

 private:
  bool closes_;
};

// The one cell, at 0, never escapes and no count stops it: only the user can
// end the scan, and the drawing thread, waiting for a count that never comes,
// still takes in the window's events and keys. The workers come back from the
// endless cell and draw the next picture.
TEST(ParallelScan, UserEndsTheScanDuringAnEndlessCellAndTheWorkersComeBack) {
  const PlotParameters p = region(-0.5, 0.5, 1, -0.5, 0.5, 1, 3e7f);
  const PlotParameters next = region(-2, 1, 64, -1.5, 1.5, 64, 200);
  for (const bool closes : {true, false}) {
    for (const unsigned threads : {0u, 4u}) {
      WorkerTeam workers(threads);
      PictureFixture<UserEndsLater> f(region(-0.5, 0.5, 1, -0.5, 0.5, 1, 1), closes);
      EXPECT_EQ(report_of_end([&] { scan_region_in_parallel(f.m, p, workers); }), "")
          << closes << threads;
      EXPECT_EQ(pixel_at(f.m.screen.pixels, 200, 200), test_support::unpainted)
          << "the cell was painted";
      EXPECT_EQ(run_scan(in_parallel_with(workers), next, {}, next).pixels,
                run_scan(sequentially, next, {}, next).pixels)
          << closes;
    }
  }
}

// A team's workers start with its first scan, made in the background; however
// a scan ends, they come back from it, take the next one, and are joined with
// their team.
TEST(ParallelScan, WorkersComeBackAfterEveryEndAndAreJoinedWithTheirTeam) {
  struct Case {
    const char* name;
    PlotParameters p;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"the scan done", region(-2, 1, 64, -1.5, 1.5, 64, 200), {}},
      {"Esc", region(-2, 1, 64, -1.5, 1.5, 64, 200), typed("\033")},
      {"a failure", region(0, 0x1p65, 2, -1, 1, 3, 200), {}},
  };
  const PlotParameters next = region(-2, 1, 100, -1.5, 1.5, 100, 500);
  const int threads_before = steady_thread_count();
  {
    WorkerTeam workers(4);
    EXPECT_EQ(threads_of_this_process(), threads_before) << "started before any work";
    for (const Case& c : cases) {
      run_scan(in_parallel_with(workers), c.p, c.keys, c.p);
      EXPECT_EQ(steady_thread_count(), threads_before + 4) << c.name;
      EXPECT_EQ(run_scan(in_parallel_with(workers), next, {}, next).pixels,
                run_scan(sequentially, next, {}, next).pixels)
          << c.name;
    }
  }
  EXPECT_EQ(steady_thread_count(), threads_before);
}

}  // namespace
}  // namespace mandel16
