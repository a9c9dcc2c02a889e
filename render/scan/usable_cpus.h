#pragma once

#include <optional>
#include <string_view>

namespace mandel16 {

// How many CPUs this process may keep busy at once: those its affinity mask
// allows, fewer where a CPU quota of its control group (cgroup v2 cpu.max, in
// its own group or any above it) grants less time than that; at least one.
// Where neither can be read, the processor count the standard library knows.
unsigned usable_cpus();

// The CPUs' worth of time that a cpu.max text ("QUOTA PERIOD", or "max
// PERIOD" for no quota) grants, rounded up; none for no quota or a text that
// is not of that form.
std::optional<unsigned> cpus_of_quota(std::string_view cpu_max);

// The process's group in the cgroup v2 hierarchy, from the text of
// /proc/self/cgroup (its "0::PATH" line); none where there is no such line.
std::optional<std::string_view> cgroup_v2_path(std::string_view proc_self_cgroup);

}  // namespace mandel16
