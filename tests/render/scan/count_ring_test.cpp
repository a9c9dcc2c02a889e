#include "render/scan/count_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "render/kernels/kernels.h"
#include "render/scan/private/sleeping_workers.h"
#include "tests/support/picture_fixture.h"

namespace mandel16 {
namespace {

using test_support::PictureFixture;
using test_support::region;
using Clock = CountRing::Clock;

// The smallest ring, whose two places are used again and again.
constexpr std::size_t two_batches = 2;

// A picture whose cells take from one step to the limit, and its cells.
const PlotParameters picture = region(-2, 1, 60, -1.5, 1.5, 60, 300);

std::vector<CellCentre> cells_of(Machine& m, const PlotParameters& p) {
  std::vector<CellCentre> centres;
  CellCentres scan(m, p);
  while (const std::optional<CellCentre> centre = scan.next()) centres.push_back(*centre);
  return centres;
}

// The counts of `centres`, worked out directly by the fastest kernel.
std::vector<float> counts_of(const std::vector<CellCentre>& centres, float NMAX) {
  std::vector<kernels::EscapeCell> cells;
  for (const CellCentre& centre : centres) cells.push_back(kernels::fresh_cell(centre.X, centre.Y));
  kernels::iterate_cells(kernels::fastest_kernel(), cells, {.NMAX = NMAX});
  std::vector<float> counts;
  for (const kernels::EscapeCell& cell : cells) counts.push_back(cell.I);
  return counts;
}

// Passes every cell of `picture` through a ring of `ring_size` batches,
// taking cells whenever it is full, and checks that each comes back once, in
// scan order, with its own count and steps.
void passes_every_cell_once(WorkerTeam& workers, std::size_t ring_size = two_batches) {
  PictureFixture f(picture);
  const std::vector<CellCentre> centres = cells_of(f.m, picture);
  ASSERT_GT(centres.size(), 4 * CellBatch::capacity);  // each place taken again
  const std::vector<float> counts = counts_of(centres, picture.NMAX);
  const CellCentres size(f.m, picture);
  CountRing ring(workers, ring_size, picture.NMAX,
                 CellPlacing(f.m.screen, picture, size.PA(), size.PB()));
  std::size_t taken = 0;
  const auto take_next = [&] {
    const std::optional<CountedCell> cell = ring.next(Clock::time_point::max());
    ASSERT_TRUE(cell);
    ASSERT_LT(taken, centres.size());
    EXPECT_EQ(cell->centre().row, centres[taken].row) << taken;
    EXPECT_EQ(cell->centre().X, centres[taken].X) << taken;
    EXPECT_EQ(cell->centre().Y, centres[taken].Y) << taken;
    EXPECT_EQ(cell->I(), counts[taken]) << taken;
    EXPECT_EQ(cell->steps(), static_cast<std::uint64_t>(counts[taken]) - 1) << taken;
    ++taken;
  };
  for (const CellCentre& centre : centres) {
    while (!ring.has_room()) take_next();
    ring.add(centre);
  }
  while (ring.has_next()) take_next();
  EXPECT_EQ(taken, centres.size());
}

TEST(CountRing, TicketsAreReusedAndEveryCellIsTakenOnceByTheDrawingThreadAlone) {
  WorkerTeam none(0);
  passes_every_cell_once(none);
}

TEST(CountRing, TicketsAreReusedAndEveryCellIsTakenOnceWithWorkers) {
  WorkerTeam workers(3);
  passes_every_cell_once(workers);
}

// A worker takes its share of the batches waiting as one run, which may go
// on past the ring's last place to its first: rings whose size the runs do
// not divide, with shares of one to eight batches.
TEST(CountRing, RunsOfBatchesAcrossTheRingsEndGiveEveryCellOnce) {
  for (const unsigned threads : {1u, 3u}) {
    WorkerTeam workers(threads);
    for (const std::size_t ring_size : {3u, 5u, 17u}) {
      SCOPED_TRACE(testing::Message() << threads << " workers, a ring of " << ring_size);
      passes_every_cell_once(workers, ring_size);
    }
  }
}

// A ring of one batch, as a picture of a cell or two takes: each batch is
// filled only once the cells of the one before have all been taken.
TEST(CountRing, ARingOfOneBatchGivesEveryCellOnce) {
  for (const unsigned threads : {0u, 3u}) {
    WorkerTeam workers(threads);
    SCOPED_TRACE(testing::Message() << threads << " workers");
    passes_every_cell_once(workers, 1);
  }
}

// A ring holds no more batches than the picture's cells fill, each batch as
// many cells as it has runs at least.
TEST(CountRing, ARingIsNoLargerThanThePictureFills) {
  WorkerTeam none(0);
  WorkerTeam workers(3);
  const std::size_t runs = CellBatch::run_capacity;
  const std::size_t alone = CountRing::size_for(none);
  const std::size_t beside_workers = CountRing::size_for(workers);
  const struct {
    const WorkerTeam& team;
    std::size_t picture_cells;
    std::size_t batches;
  } cases[] = {
      {none, 0, 1},
      {none, 1, 1},
      {none, runs, 1},
      {none, runs + 1, 2},
      {none, alone * runs, alone},
      {none, 412 * 412, alone},
      {workers, 3 * runs - 1, 3},
      {workers, 412 * 412, beside_workers},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CountRing::size_for(c.team, nullptr, c.picture_cells), c.batches)
        << c.team.size() << " workers, " << c.picture_cells << " cells";
}

// While a worker holds a run of slow batches, the drawing thread, waiting for
// the next cell a little at a time, sees its steps grow as the worker
// publishes them, up to the count's, and counts batches that no worker has
// taken: every cell comes back with its own count.
TEST(CountRing, TheDrawingThreadSeesTheStepsOfCellsInAWorkersRun) {
  // Just outside the cusp, as below: some ten thousand steps a cell.
  const PlotParameters slow = region(0, 0.5, 10, -0.25, 0.25, 10, 0x1p24f);
  constexpr double X = 0.25 + 3e-8;
  const std::vector<double> column(6 * CellBatch::capacity, 0.0);
  std::vector<CellCentre> centres;
  for (std::size_t row = 0; row < column.size(); ++row)
    centres.push_back(CellCentre{.X = X, .Y = column[row], .row = row});
  const std::vector<float> counts = counts_of(centres, slow.NMAX);
  PictureFixture f(slow);
  const CellCentres size(f.m, slow);
  WorkerTeam worker(1);
  CountRing ring(worker, 8, slow.NMAX, CellPlacing(f.m.screen, slow, size.PA(), size.PB()));
  for (std::size_t added = 0; added < column.size();) {
    ASSERT_TRUE(ring.has_room());
    added += ring.add(X, added, std::span(column).subspan(added));
  }
  ring.flush();
  for (std::size_t taken = 0; taken < centres.size(); ++taken) {
    std::uint64_t seen = 0;
    std::optional<CountedCell> cell;
    while (!(cell = ring.next(Clock::now() + std::chrono::microseconds(20)))) {
      const std::uint64_t steps = ring.steps_of_next();
      ASSERT_GE(steps, seen) << taken;
      ASSERT_LT(steps, static_cast<std::uint64_t>(counts[taken])) << taken;
      seen = steps;
    }
    ASSERT_EQ(cell->I(), counts[taken]) << taken;
    ASSERT_EQ(cell->steps(), static_cast<std::uint64_t>(counts[taken]) - 1) << taken;
  }
  EXPECT_FALSE(ring.has_next());
}

// A worker that has found no batch for a while sleeps, and the next batch
// handed out wakes it: its steps grow while the drawing thread does not
// count.
TEST(CountRing, AWorkerAsleepIsWokenForTheNextBatch) {
  // Just outside the cusp, as above: some ten thousand steps a cell.
  const PlotParameters slow = region(0, 0.5, 10, -0.25, 0.25, 10, 0x1p24f);
  const CellCentre centre{.X = 0.25 + 3e-8, .Y = 0, .row = 0};
  const float count = counts_of({centre}, slow.NMAX)[0];
  PictureFixture f(slow);
  const CellCentres size(f.m, slow);
  WorkerTeam worker(1);
  CountRing ring(worker, two_batches, slow.NMAX,
                 CellPlacing(f.m.screen, slow, size.PA(), size.PB()));
  const auto counted_by_the_worker = [&] {
    ring.add(centre);
    ring.flush();
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(30);
    while (ring.steps_of_next() == 0 && Clock::now() < give_up) std::this_thread::yield();
    EXPECT_GT(ring.steps_of_next(), 0u);
    const std::optional<CountedCell> cell = ring.next(Clock::time_point::max());
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->I(), count);
  };
  counted_by_the_worker();
  // Far longer than any wait awake.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  counted_by_the_worker();
}

// A place of the ring used again shows nothing of the cell that held it
// before: the outcome's status is that of the ticket asked about.
TEST(CountRing, AnOutcomeOfAnEarlierTicketIsNotTakenForTheNext) {
  CellOutcome outcome;
  outcome.set_status(5, kernels::CellStatus::finished);
  EXPECT_EQ(outcome.status(5), kernels::CellStatus::finished);
  EXPECT_TRUE(outcome.taken_up(5));
  EXPECT_EQ(outcome.status(5 + two_batches), kernels::CellStatus::running);
  EXPECT_FALSE(outcome.taken_up(5 + two_batches));
}

// Without a worker to come, the drawing thread counts the cell itself, for a
// kernel call at a time when the deadline has passed, publishing its progress.
TEST(CountRing, TheDrawingThreadCountsWhenNoWorkerComes) {
  // Just outside the cusp: escapes after some ten thousand steps, more than a
  // kernel call takes (nearer, the orbit settles at a point in this arithmetic).
  const PlotParameters slow = region(0, 0.5, 10, -0.25, 0.25, 10, 0x1p24f);
  const std::vector<CellCentre> centres{CellCentre{.X = 0.25 + 3e-8, .Y = 0, .row = 0}};
  const std::vector<float> counts = counts_of(centres, slow.NMAX);
  PictureFixture f(slow);
  const CellCentres size(f.m, slow);
  WorkerTeam none(0);
  CountRing ring(none, two_batches, slow.NMAX, CellPlacing(f.m.screen, slow, size.PA(), size.PB()));
  ASSERT_GT(counts[0], 10000);
  ring.add(centres[0]);
  ASSERT_TRUE(ring.has_next());
  EXPECT_EQ(ring.steps_of_next(), 0u);
  EXPECT_FALSE(ring.next(Clock::now()));
  EXPECT_GT(ring.steps_of_next(), 0u);
  EXPECT_LT(ring.steps_of_next(), static_cast<std::uint64_t>(counts[0]));
  const std::optional<CountedCell> cell = ring.next(Clock::time_point::max());
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->I(), counts[0]);
  EXPECT_FALSE(ring.has_next());
}

// Worker 0 goes to sleep on another thread, and a wake takes it.
void expect_next_sleep_woken(SleepingWorkers& sleepers) {
  std::thread sleeper([&] { sleepers.sleep_unless(0, [] { return false; }); });
  while (!sleepers.any()) std::this_thread::yield();
  EXPECT_TRUE(sleepers.wake_one());
  sleeper.join();
}

// A sleeping worker is woken once: a second wake finds no sleeper not yet
// woken, and once it is back, the next sleep is woken afresh.
TEST(SleepingWorkers, ASleeperIsWokenOnce) {
  SleepingWorkers sleepers(1);
  std::thread sleeper([&] { sleepers.sleep_unless(0, [] { return false; }); });
  while (!sleepers.any()) std::this_thread::yield();
  EXPECT_TRUE(sleepers.wake_one());
  EXPECT_FALSE(sleepers.wake_one());
  sleeper.join();
  EXPECT_FALSE(sleepers.any());
  EXPECT_FALSE(sleepers.wake_one());
  expect_next_sleep_woken(sleepers);
}

// Work already there when a worker counts itself asleep keeps it awake; a
// wake that takes it during that last look is not owed to its next sleep.
TEST(SleepingWorkers, WorkAlreadyThereKeepsTheWorkerAwake) {
  SleepingWorkers sleepers(1);
  sleepers.sleep_unless(0, [] { return true; });
  EXPECT_FALSE(sleepers.any());
  sleepers.sleep_unless(0, [&] { return sleepers.wake_one(); });
  EXPECT_FALSE(sleepers.any());
  expect_next_sleep_woken(sleepers);
}

// Each wake takes another sleeper, and waking all reaches every one left.
TEST(SleepingWorkers, WakesTakeOneSleeperEach) {
  SleepingWorkers sleepers(3);
  std::atomic<int> asleep{0};  // counted asleep, past their last look
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < 3; ++i)
    threads.emplace_back([&, i] {
      sleepers.sleep_unless(i, [&] {
        ++asleep;
        return false;
      });
    });
  while (asleep < 3) std::this_thread::yield();
  EXPECT_TRUE(sleepers.wake_one());
  EXPECT_TRUE(sleepers.wake_one());
  EXPECT_TRUE(sleepers.any());
  sleepers.wake_all();
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(sleepers.any());
}

}  // namespace
}  // namespace mandel16
