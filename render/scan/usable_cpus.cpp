#include "render/scan/usable_cpus.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <thread>

#ifdef __linux__
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace mandel16 {
namespace {

std::optional<unsigned long long> whole_number(std::string_view text) {
  unsigned long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

#ifdef __linux__
// The text of a small file of the system, as far as it can be read; none
// where it cannot be opened. Read without the C++ streams, which would set up
// the library's locales for it, a cost that nothing else in a run needs.
std::optional<std::string> file_text(const std::string& path) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  std::string text;
  char block[4096];
  for (;;) {
    const ssize_t count = read(file, block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    text.append(block, static_cast<std::size_t>(count));
  }
  close(file);
  return text;
}

// The least quota of the process's group and the groups above it.
std::optional<unsigned> cpus_of_cgroup_quota() {
  const std::optional<std::string> groups = file_text("/proc/self/cgroup");
  if (!groups) return std::nullopt;
  const std::optional<std::string_view> path = cgroup_v2_path(*groups);
  if (!path) return std::nullopt;
  std::optional<unsigned> least;
  std::string group(*path);
  for (;;) {
    if (const std::optional<std::string> cpu_max = file_text("/sys/fs/cgroup" + group + "/cpu.max"))
      if (const std::optional<unsigned> cpus = cpus_of_quota(*cpu_max))
        least = least ? std::min(*least, *cpus) : *cpus;
    if (group.empty() || group == "/") break;
    group.erase(group.find_last_of('/'));
  }
  return least;
}
#elif defined(_WIN32)
// Windows numbers a CPU by its processor group, of up to 64, and its place in
// the group; here a CPU is 64 * group + place.
constexpr int cpus_per_group = 64;
#endif

}  // namespace

std::optional<unsigned> cpus_of_quota(std::string_view cpu_max) {
  while (!cpu_max.empty() && (cpu_max.back() == '\n' || cpu_max.back() == ' '))
    cpu_max.remove_suffix(1);
  const std::size_t blank = cpu_max.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::optional<unsigned long long> quota = whole_number(cpu_max.substr(0, blank));
  const std::optional<unsigned long long> period = whole_number(cpu_max.substr(blank + 1));
  if (!quota || !period || *period == 0) return std::nullopt;
  const unsigned long long cpus = (*quota + *period - 1) / *period;
  return static_cast<unsigned>(std::clamp<unsigned long long>(cpus, 1, 1u << 16));
}

std::optional<std::string_view> cgroup_v2_path(std::string_view proc_self_cgroup) {
  for (std::size_t start = 0; start < proc_self_cgroup.size();) {
    std::size_t end = proc_self_cgroup.find('\n', start);
    if (end == std::string_view::npos) end = proc_self_cgroup.size();
    const std::string_view line = proc_self_cgroup.substr(start, end - start);
    // Dropping only "0::" keeps the leading slash. The view points into the caller's text, which
    // must outlive it.
    if (line.starts_with("0::/")) return line.substr(3);
    start = end + 1;
  }
  return std::nullopt;
}

std::vector<int> allowed_cpus() {
  std::vector<int> cpus;
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
#elif defined(_WIN32)
  // The process runs in the group of its affinity mask (one group unless it
  // has been spread over more, when the mask reads as none).
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0) {
    // Where the system does not tell the group (Wine), it is the only one.
    USHORT group = 0, groups = 1;
    if (!GetProcessGroupAffinity(GetCurrentProcess(), &groups, &group)) group = 0;
    for (int place = 0; place < cpus_per_group; ++place)
      if (process_mask >> place & 1) cpus.push_back(group * cpus_per_group + place);
  }
#endif
  return cpus;
}

std::vector<int> cpus_for_workers(std::span<const int> allowed, int drawing_cpu, unsigned workers) {
  std::vector<int> chosen;
  for (const int cpu : allowed)
    if (cpu != drawing_cpu) chosen.push_back(cpu);
  // With CPUs 0 to 3 allowed and drawing on 0, three workers get 1, 2 and 3, while four get an
  // empty list. A drawing_cpu of -1 excludes nothing, so the list is emptied too.
  if (chosen.size() < workers || chosen.size() == allowed.size()) chosen.clear();
  return chosen;
}

int current_cpu() {
#ifdef __linux__
  return sched_getcpu();
#elif defined(_WIN32)
  PROCESSOR_NUMBER number;
  GetCurrentProcessorNumberEx(&number);
  return number.Group * cpus_per_group + number.Number;
#else
  return -1;
#endif
}

#ifdef __linux__
namespace {

cpu_set_t cpu_set_of(std::span<const int> cpus, int left_out) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int cpu : cpus)
    if (cpu >= 0 && cpu < CPU_SETSIZE && cpu != left_out) CPU_SET(cpu, &set);
  return set;
}

}  // namespace
#endif

bool start_on_cpus([[maybe_unused]] pthread_attr_t& attributes,
                   [[maybe_unused]] std::span<const int> cpus, [[maybe_unused]] int left_out) {
#ifdef __linux__
  const cpu_set_t set = cpu_set_of(cpus, left_out);
  return CPU_COUNT(&set) > 0 && pthread_attr_setaffinity_np(&attributes, sizeof set, &set) == 0;
#else
  return false;
#endif
}

bool keep_on_cpus([[maybe_unused]] std::span<const int> cpus, [[maybe_unused]] int left_out) {
#ifdef __linux__
  const cpu_set_t set = cpu_set_of(cpus, left_out);
  return CPU_COUNT(&set) > 0 && pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
#elif defined(_WIN32)
  // A thread runs in one group: that of the first of the CPUs.
  if (cpus.empty() || cpus.front() < 0) return false;
  GROUP_AFFINITY affinity{};
  affinity.Group = static_cast<WORD>(cpus.front() / cpus_per_group);
  for (const int cpu : cpus)
    if (cpu != left_out && cpu / cpus_per_group == affinity.Group)
      affinity.Mask |= KAFFINITY{1} << cpu % cpus_per_group;
  return affinity.Mask != 0 && SetThreadGroupAffinity(GetCurrentThread(), &affinity, nullptr) != 0;
#else
  return false;
#endif
}

unsigned usable_cpus() {
  unsigned cpus = 0;
#ifdef __linux__
  cpus = static_cast<unsigned>(allowed_cpus().size());
  // A quota can only take the count lower, and never below one: with one
  // CPU allowed, its files need not be read.
  if (cpus != 1)
    if (const std::optional<unsigned> granted = cpus_of_cgroup_quota())
      cpus = cpus == 0 ? *granted : std::min(cpus, *granted);
#elif defined(_WIN32)
  cpus = static_cast<unsigned>(allowed_cpus().size());
  // A process spread over several groups may use every CPU of them.
  USHORT groups[16];
  USHORT group_count = std::size(groups);
  if (GetProcessGroupAffinity(GetCurrentProcess(), &group_count, groups) && group_count > 1) {
    cpus = 0;
    for (USHORT group = 0; group < group_count; ++group)
      cpus += GetActiveProcessorCount(groups[group]);
  }
#endif
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
  return std::max(cpus, 1u);
}

}  // namespace mandel16
