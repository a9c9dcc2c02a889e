#include "render/scan/worker_team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "render/scan/usable_cpus.h"

#ifdef __linux__
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#endif

namespace mandel16 {
namespace {

// Work that each thread of a team takes up once, noting the CPUs it may run
// on; the test waits until `threads` have come.
struct Gathering : SharedWork {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::vector<int>> seen;  // the CPUs each thread may run on

  void work() override {
    std::vector<int> cpus = allowed_cpus();
    {
      const std::lock_guard lock(mutex);
      seen.push_back(std::move(cpus));
    }
    arrived.notify_all();
  }
  // Whether `threads` have come, within a time long enough for any machine.
  bool all_come(std::size_t threads) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(30), [&] { return seen.size() == threads; });
  }
};

// A work begun while the threads are still being made is taken up by each
// as it comes.
TEST(WorkerTeam, ThreadsStillBeingMadeTakeUpTheWorkBegun) {
  WorkerTeam team(4);
  Gathering gathering;
  team.begin(gathering);
  EXPECT_TRUE(gathering.all_come(4));
  team.end();
  // And the next work too.
  Gathering next;
  team.begin(next);
  EXPECT_TRUE(next.all_come(4));
  team.end();
}

// A team that closes while its threads are being made, or before any work,
// ends at once.
TEST(WorkerTeam, ATeamEndsWhileItsThreadsAreBeingMade) {
  for (const unsigned threads : {1u, 8u}) {
    WorkerTeam team(threads);
    team.start();
  }
}

#ifdef __linux__
// The team's threads may run on every CPU the process may use but the one the
// drawing thread was on when they started.
// The test's own thread may move and come back unseen while the team starts,
// on a busy machine: a team that keeps off the wrong CPU fails every try, a
// move only now and then.
TEST(WorkerTeam, ThreadsStayOffTheDrawingThreadsCpu) {
  const std::vector<int> allowed = allowed_cpus();
  if (allowed.size() < 3) GTEST_SKIP() << "needs three CPUs";
  constexpr int tries = 3;
  int unmoved_tries = 0;
  std::vector<std::vector<int>> seen;
  std::vector<int> others;
  for (int attempt = 0; attempt < tries; ++attempt) {
    WorkerTeam team(2);
    Gathering where;
    const int drawing_cpu = sched_getcpu();
    team.begin(where);
    const bool moved = sched_getcpu() != drawing_cpu;
    ASSERT_TRUE(where.all_come(2));
    team.end();
    if (moved) continue;
    ++unmoved_tries;
    others.clear();
    for (const int cpu : allowed)
      if (cpu != drawing_cpu) others.push_back(cpu);
    seen = where.seen;
    if (std::all_of(seen.begin(), seen.end(), [&](const auto& cpus) { return cpus == others; }))
      return;
  }
  if (unmoved_tries == 0) GTEST_SKIP() << "the test's own thread moved while the team started";
  for (const std::vector<int>& cpus : seen) EXPECT_EQ(cpus, others);
}

// Keeps the calling thread on `cpus` from now on.
void run_only_on(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int cpu : cpus) CPU_SET(cpu, &set);
  ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
}

// Made while the drawing thread was on one CPU, the threads keep off the one
// it has moved to by the time a work begins.
TEST(WorkerTeam, ThreadsKeepOffTheCpuTheDrawingThreadHasMovedTo) {
  const std::vector<int> allowed = allowed_cpus();
  if (allowed.size() < 3) GTEST_SKIP() << "needs three CPUs";
  WorkerTeam team(2);
  team.start();
  const int made_beside = sched_getcpu();
  const int moved_to = allowed[0] == made_beside ? allowed[1] : allowed[0];
  run_only_on({moved_to});
  Gathering where;
  team.begin(where);
  ASSERT_TRUE(where.all_come(2));
  team.end();
  run_only_on(allowed);
  std::vector<int> others;
  for (const int cpu : allowed)
    if (cpu != moved_to) others.push_back(cpu);
  for (const std::vector<int>& cpus : where.seen) EXPECT_EQ(cpus, others);
}

// A thread of this process: whether it is asleep and the clock ticks of CPU
// time it has used.
struct ThreadState {
  bool asleep = false;
  unsigned long long ticks = 0;
};

// Every thread of this process, by its id.
std::map<std::string, ThreadState> threads_of_this_process() {
  std::map<std::string, ThreadState> threads;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // After the name in parentheses: the state, then ten fields, then the
    // user and system ticks.
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    char state = 0;
    std::string skipped;
    unsigned long long user = 0, system = 0;
    fields >> state;
    for (int field = 0; field < 10; ++field) fields >> skipped;
    fields >> user >> system;
    threads[task.path().filename().string()] = {.asleep = state == 'S', .ticks = user + system};
  }
  return threads;
}

// The threads of this process not among `earlier`.
std::map<std::string, ThreadState> threads_since(
    const std::map<std::string, ThreadState>& earlier) {
  std::map<std::string, ThreadState> threads = threads_of_this_process();
  std::erase_if(threads, [&](const auto& thread) { return earlier.contains(thread.first); });
  return threads;
}

// Expects `threads` threads of this process not among `earlier`, asleep and
// using no CPU: looked at twice, a while apart, once they are all there and
// any other has gone, the same threads both times.
void expect_asleep(unsigned threads, const std::map<std::string, ThreadState>& earlier) {
  std::map<std::string, ThreadState> before, after;
  const auto same_threads = [&] {
    if (before.size() != threads || after.size() != threads) return false;
    for (const auto& thread : after)
      if (!before.contains(thread.first)) return false;
    return true;
  };
  for (int look = 0; look < 600 && !same_threads(); ++look) {
    before = threads_since(earlier);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    after = threads_since(earlier);
  }
  ASSERT_TRUE(same_threads());
  for (const auto& [id, state] : after) {
    EXPECT_TRUE(state.asleep) << id;
    EXPECT_EQ(state.ticks, before.at(id).ticks) << id;
  }
}

// Started ahead of any work, the threads come up and sleep, using no CPU,
// until the first work, which all take up; once it has ended they sleep
// again.
TEST(WorkerTeam, ThreadsStartedAheadSleepUntilTheFirstWork) {
  constexpr unsigned threads = 3;
  // The first thread made brings along a sanitizer's own, if any.
  std::thread([] {}).join();
  const std::map<std::string, ThreadState> earlier = threads_of_this_process();
  WorkerTeam team(threads);
  team.start();
  expect_asleep(threads, earlier);
  Gathering gathering;
  team.begin(gathering);
  EXPECT_TRUE(gathering.all_come(threads));
  team.end();
  expect_asleep(threads, earlier);
  // And the next work, begun once they sleep, finds them all.
  Gathering next;
  team.begin(next);
  EXPECT_TRUE(next.all_come(threads));
  team.end();
}

#endif

}  // namespace
}  // namespace mandel16
