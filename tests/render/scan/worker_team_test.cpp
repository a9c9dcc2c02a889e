#include "render/scan/worker_team.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "render/scan/usable_cpus.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace mandel16 {
namespace {

#ifdef __linux__
// The team's threads may run on every CPU the process may use but the one the
// drawing thread was on when they started.
TEST(WorkerTeam, ThreadsStayOffTheDrawingThreadsCpu) {
  const std::vector<int> allowed = allowed_cpus();
  if (allowed.size() < 3) GTEST_SKIP() << "needs three CPUs";
  WorkerTeam team(2);
  struct WhereTheyMayRun : SharedWork {
    std::mutex mutex;
    std::vector<std::vector<int>> seen;  // the CPUs each thread may run on
    void work() override {
      std::vector<int> cpus = allowed_cpus();
      const std::lock_guard lock(mutex);
      seen.push_back(std::move(cpus));
    }
  } where;
  const int drawing_cpu = sched_getcpu();
  team.begin(where);
  const bool moved = sched_getcpu() != drawing_cpu;
  team.end();
  if (moved) GTEST_SKIP() << "the test's own thread moved while the team started";
  std::vector<int> others;
  for (const int cpu : allowed)
    if (cpu != drawing_cpu) others.push_back(cpu);
  ASSERT_EQ(where.seen.size(), 2u);
  for (const std::vector<int>& cpus : where.seen) EXPECT_EQ(cpus, others);
}

#endif

}  // namespace
}  // namespace mandel16
