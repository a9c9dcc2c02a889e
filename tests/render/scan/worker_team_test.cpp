#include "render/scan/worker_team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "render/scan/usable_cpus.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace mandel16 {
namespace {

#ifdef __linux__
// The team's threads run where they were put: each on a CPU of its own, none on
// the one the drawing thread was on when they started.
TEST(WorkerTeam, ThreadsStayOnCpusOfTheirOwn) {
  const std::vector<int> allowed = allowed_cpus();
  if (allowed.size() < 3) GTEST_SKIP() << "needs three CPUs";
  WorkerTeam team(2);
  struct WhereTheyRun : SharedWork {
    std::mutex mutex;
    std::vector<std::pair<int, int>> seen;  // the CPU each thread ran on, before and after a pause
    void work() override {
      const int before = sched_getcpu();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const std::lock_guard lock(mutex);
      seen.emplace_back(before, sched_getcpu());
    }
  } where;
  const int drawing_cpu = sched_getcpu();
  team.begin(where);
  const bool moved = sched_getcpu() != drawing_cpu;
  team.end();
  if (moved) GTEST_SKIP() << "the test's own thread moved while the team started";
  const std::vector<int> chosen = cpus_for_workers(allowed, drawing_cpu, 2);
  ASSERT_EQ(where.seen.size(), 2u);
  std::vector<int> ran;
  for (const auto& [before, after] : where.seen) {
    EXPECT_EQ(before, after);
    ran.push_back(after);
  }
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(ran, chosen);
}

#endif

}  // namespace
}  // namespace mandel16
