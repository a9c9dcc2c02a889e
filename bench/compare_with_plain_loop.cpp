// The whole program against the plain double loop (plain_loop_peer), each as
// a process of its own started afresh and pinned with `taskset -c` to the
// first 1, 2, 4 and 8 CPUs the benchmark may use and to all of them, on the
// pictures below. The runs of the two alternate, so that a change in the
// machine's load falls on both; every row shows the median and the spread
// (least ... most) of the wall time and of the CPU time (user + system), and
// the ratios of the medians: the peer's time over the program's, above 1 where
// the program is faster.
//
//   compare_with_plain_loop [--runs N] [--budgets 1,2,4,8,all] [--pictures a,b]
//
// The program runs as the replay tool typing a picture's dialog answers and
// ends at the new-picture question; the tools are taken from the build tree
// this benchmark lies in.

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Picture {
  const char* name;
  const char* A1;
  const char* A2;
  const char* B1;
  const char* B2;
  const char* cells;
  const char* NMAX;
};

const Picture pictures[] = {
    {"shallow", "-2", "1", "-1.5", "1.5", "412", "200"},
    {"nmax2000", "-2", "1", "-1.5", "1.5", "412", "2000"},
    {"seahorse", "-0.75", "-0.74", "0.105", "0.115", "412", "5000"},
    // Every cell inside the set: the peer runs each to the limit.
    {"deep", "-0.7405", "-0.7395", "0.0995", "0.1005", "200", "20000"},
};

struct Times {
  double wall = 0;  // seconds
  double cpu = 0;   // user + system, seconds
};

// Runs `command` under `taskset -c cpus`, its output thrown away.
Times run_pinned(const std::string& cpus, const std::vector<std::string>& command) {
  std::vector<std::string> words{"taskset", "-c", cpus};
  words.insert(words.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s\n", words[3].c_str());
    std::exit(1);
  }
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
  return {std::chrono::duration<double>(end - start).count(),
          seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

struct Spread {
  double median, least, most;
};

Spread spread_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

std::string shown(const Spread& s) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f (%.1f-%.1f)", s.median * 1e3, s.least * 1e3, s.most * 1e3);
  return text;
}

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) items.push_back(item);
  return items;
}

std::vector<int> allowed_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  return cpus;
}

// The first `count` allowed CPUs, as taskset takes them.
std::string cpu_list(const std::vector<int>& cpus, std::size_t count) {
  std::string list;
  for (std::size_t i = 0; i < count && i < cpus.size(); ++i)
    list += (i ? "," : "") + std::to_string(cpus[i]);
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::vector<std::string> budgets{"1", "2", "4", "8", "all"};
  std::vector<std::string> chosen;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--budgets")
      budgets = split(argv[i + 1]);
    else if (option == "--pictures")
      chosen = split(argv[i + 1]);
  }
  const std::filesystem::path here = std::filesystem::canonical("/proc/self/exe").parent_path();
  const std::string replay = (here.parent_path() / "mandel16-replay").string();
  const std::string peer = (here / "plain_loop_peer").string();
  const std::vector<int> cpus = allowed_cpus();

  std::printf("| CPUs | picture | program wall ms | peer wall ms | speed ratio | program CPU ms | "
              "peer CPU ms | CPU ratio |\n|---|---|---|---|---|---|---|---|\n");
  for (const std::string& budget : budgets) {
    const std::size_t count = budget == "all" ? cpus.size() : std::stoul(budget);
    if (count > cpus.size()) continue;
    const std::string list = cpu_list(cpus, count);
    for (const Picture& picture : pictures) {
      if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), picture.name) == chosen.end())
        continue;
      const std::string keys = std::string(picture.A1) + "\n" + picture.A2 + "\n" + picture.B1 +
                               "\n" + picture.B2 + "\n" + picture.cells + "\n" + picture.cells +
                               "\n" + picture.NMAX + "\nN\nL\n";
      const std::vector<std::string> program{replay, "--keys", keys};
      const std::vector<std::string> plain{peer,          picture.A1,    picture.A2,
                                           picture.B1,    picture.B2,    picture.cells,
                                           picture.cells, picture.NMAX};
      std::vector<double> program_wall, program_cpu, peer_wall, peer_cpu;
      for (int run = 0; run < runs; ++run) {
        // Alternating which goes first.
        for (int turn = 0; turn < 2; ++turn) {
          const bool program_turn = (turn == 0) == (run % 2 == 0);
          const Times t = run_pinned(list, program_turn ? program : plain);
          (program_turn ? program_wall : peer_wall).push_back(t.wall);
          (program_turn ? program_cpu : peer_cpu).push_back(t.cpu);
        }
      }
      const Spread pw = spread_of(program_wall), qw = spread_of(peer_wall);
      const Spread pc = spread_of(program_cpu), qc = spread_of(peer_cpu);
      std::printf("| %s (%zu) | %s | %s | %s | %.2f | %s | %s | %.2f |\n", budget.c_str(), count,
                  picture.name, shown(pw).c_str(), shown(qw).c_str(), qw.median / pw.median,
                  shown(pc).c_str(), shown(qc).c_str(), qc.median / pc.median);
      std::fflush(stdout);
    }
  }
}
