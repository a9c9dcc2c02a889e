#pragma once

#include <pthread.h>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace mandel16 {

// How many CPUs this process may keep busy at once: those its affinity mask
// allows, fewer where a CPU quota of its control group (cgroup v2 cpu.max, in
// its own group or any above it) grants less time than that; at least one.
// Where neither can be read, the processor count the standard library knows.
unsigned usable_cpus();

// The CPUs this process may run on, from its affinity mask, in increasing
// order; none where the mask cannot be read.
std::vector<int> allowed_cpus();

// The CPUs the team's workers may run on: the `allowed` ones but the one the
// drawing thread runs on; none, so that the system places them, where that
// would leave fewer than one each (or leaves out nothing). Left to itself,
// the system tends to put a worker woken by the drawing thread on the drawing
// thread's own CPU, where it waits for its turn (milliseconds, seen on a
// virtual machine) while another CPU stands idle. Among the others the
// workers go where the system puts them, away from a CPU that another
// program keeps busy.
std::vector<int> cpus_for_workers(std::span<const int> allowed, int drawing_cpu, unsigned workers);

// The CPU the calling thread runs on, or -1 where that cannot be told.
int current_cpu();

// Has the threads made with `attributes` run on those of `cpus` but
// `left_out` only, from their start: the system places each on one of them at
// once, rather than next to the thread that makes it, to be moved later.
// False where that cannot be done.
bool start_on_cpus(pthread_attr_t& attributes, std::span<const int> cpus, int left_out);

// Keeps the calling thread on those of `cpus` but `left_out` from now on;
// false where that cannot be done.
bool keep_on_cpus(std::span<const int> cpus, int left_out);

// The CPUs' worth of time that a cpu.max text ("QUOTA PERIOD", or "max
// PERIOD" for no quota) grants, rounded up; none for no quota or a text that
// is not of that form.
std::optional<unsigned> cpus_of_quota(std::string_view cpu_max);

// The process's group in the cgroup v2 hierarchy, from the text of
// /proc/self/cgroup (its "0::PATH" line); none where there is no such line.
std::optional<std::string_view> cgroup_v2_path(std::string_view proc_self_cgroup);

}  // namespace mandel16
