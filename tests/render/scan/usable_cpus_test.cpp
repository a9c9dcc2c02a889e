#include "render/scan/usable_cpus.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace mandel16 {
namespace {

TEST(UsableCpus, CpuQuotaIsRoundedUpToWholeCpus) {
  struct Case {
    std::string_view cpu_max;
    std::optional<unsigned> cpus;
  };
  const Case cases[] = {
      {"max 100000\n", std::nullopt},                        // no quota
      {"200000 100000\n", 2},         {"150000 100000", 2},  // one and a half CPUs' time keeps two busy part of it
      {"50000 100000\n", 1},          {"1000 100000\n", 1},  // never none
      {"100000 0\n", std::nullopt},   {"", std::nullopt},   {"100000\n", std::nullopt},
      {"-5 100000\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cpus_of_quota(c.cpu_max), c.cpus) << c.cpu_max;
}

TEST(UsableCpus, TheUnifiedHierarchysLineNamesTheGroup) {
  EXPECT_EQ(cgroup_v2_path("0::/user.slice/session-2.scope\n"), "/user.slice/session-2.scope");
  EXPECT_EQ(cgroup_v2_path("12:cpu,cpuacct:/x\n1:name=systemd:/y\n0::/\n"), "/");
  EXPECT_EQ(cgroup_v2_path("12:cpu,cpuacct:/x\n1:name=systemd:/y\n"), std::nullopt);
  EXPECT_EQ(cgroup_v2_path(""), std::nullopt);
}

TEST(UsableCpus, NeverMoreThanTheProcessorHasNorNone) {
  EXPECT_GE(usable_cpus(), 1u);
  if (std::thread::hardware_concurrency() > 0) {
    EXPECT_LE(usable_cpus(), std::thread::hardware_concurrency());
  }
}

TEST(UsableCpus, WorkersStayOffTheDrawingThreadsCpu) {
  struct Case {
    std::vector<int> allowed;
    int drawing_cpu;
    unsigned workers;
    std::vector<int> chosen;
  };
  const Case cases[] = {
      {{0, 1, 2, 3}, 0, 3, {1, 2, 3}},
      {{0, 1, 2, 3}, 2, 3, {0, 1, 3}},
      {{4, 6}, 6, 1, {4}},
      {{0, 1, 2, 3, 4, 5, 6, 7}, 3, 1, {0, 1, 2, 4, 5, 6, 7}},  // a quota smaller than the mask
      {{0, 1, 2, 3}, -1, 3, {}},  // the drawing thread's CPU unknown: nothing to stay off
      {{0, 1, 2, 3}, 9, 3, {}},   // nor where it runs outside the mask
      {{0, 1, 2}, 1, 3, {}},      // too few: the system places them
      {{}, -1, 2, {}},            // no mask to be read
  };
  for (const Case& c : cases)
    EXPECT_EQ(cpus_for_workers(c.allowed, c.drawing_cpu, c.workers), c.chosen)
        << c.allowed.size() << " CPUs, drawing on " << c.drawing_cpu;
}

#ifdef __linux__
// A thread pinned to one CPU, as `taskset -c` pins the program, counts one.
TEST(UsableCpus, FollowsTheAffinityMask) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned pinned = usable_cpus();
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(pinned, 1u);
}
#elif defined(_WIN32)
// A process kept to one CPU of its group, as `start /affinity` keeps it, counts one.
TEST(UsableCpus, FollowsTheAffinityMask) {
  DWORD_PTR before = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &before, &system));
  const DWORD_PTR lowest = before & (~before + 1);
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), lowest));
  const unsigned pinned = usable_cpus();
  const std::vector<int> allowed = allowed_cpus();
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), before));
  EXPECT_EQ(pinned, 1u);
  ASSERT_EQ(allowed.size(), 1u);
  EXPECT_EQ(DWORD_PTR{1} << (allowed.front() % 64), lowest);
}
#endif

}  // namespace
}  // namespace mandel16
