// The whole program against two peers that count the same cell centres
// without its exactness: the plain double loop (plain_loop_peer) and the same
// loop in vector lanes with fused multiply-adds (vector_loop_peer), each a
// process of its own started afresh and pinned with `taskset -c` to the first
// 1, 2, 4 and 8 CPUs the benchmark may use and to all of them, on the pictures
// below. The runs of the three alternate, each run in another order, so that
// a change in the machine's load falls on all; every row shows the median and
// the spread (least-most) of the wall time and of the CPU time (user +
// system), and the ratios of the medians: a peer's time over the program's,
// above 1 where the program is faster.
//
// The program runs as the replay tool typing a picture's dialog answers and
// ends at the new-picture question; the tools are taken from the build tree
// this benchmark lies in. The peers' OpenMP threads are bound one to a CPU
// through their environment (OMP_PROC_BIND=close, OMP_PLACES=threads), the
// only way to bind them: the runtime reads it as it loads, before a peer's
// own code runs, and ignores a parallel region's proc_bind clause without
// places. Unbound, the threads of a parallel region can take milliseconds to
// meet on a guest, which would handicap the peers.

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

// Runs `command` under `taskset -c cpus`, its output thrown away, with the
// environment `variables` added.
Times run_pinned(const std::string& cpus, const std::vector<std::string>& command,
                 const std::vector<std::string>& variables) {
  std::vector<std::string> words{"taskset", "-c", cpus};
  words.insert(words.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    for (const std::string& variable : variables) putenv(const_cast<char*>(variable.c_str()));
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

// One of the three timed: how it is run, and its times run by run.
struct Contender {
  std::vector<std::string> command;
  std::vector<std::string> environment;
  std::vector<double> wall, cpu;
};

const char usage_text[] =
    "usage: compare_with_plain_loop [--runs N] [--budgets LIST] [--pictures LIST]\n"
    "\n"
    "Times the whole program (the replay tool typing a picture's answers) against\n"
    "plain_loop_peer and vector_loop_peer, pinned to the first CPUs of each budget,\n"
    "in alternating runs, and prints a Markdown table of medians, spreads and ratios.\n"
    "\n"
    "  --runs N          runs of each, per budget and picture (default 5)\n"
    "  --budgets LIST    CPU counts, comma-separated, 'all' for every allowed CPU\n"
    "                    (default 1,2,4,8,all); a budget above the allowed CPUs is left out\n"
    "  --pictures LIST   pictures, comma-separated, of: shallow, nmax2000, seahorse, deep\n"
    "                    (default all)\n"
    "  --help            this text\n";

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::vector<std::string> budgets{"1", "2", "4", "8", "all"};
  std::vector<std::string> chosen;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--help") {
      std::fputs(usage_text, stdout);
      return 0;
    }
    if (i + 1 >= argc) {
      std::fputs(usage_text, stderr);
      return 2;
    }
    if (option == "--runs") {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (option == "--budgets") {
      budgets = split(argv[i + 1]);
    } else if (option == "--pictures") {
      chosen = split(argv[i + 1]);
      for (const std::string& name : chosen)
        if (std::none_of(std::begin(pictures), std::end(pictures),
                         [&](const Picture& picture) { return name == picture.name; })) {
          std::fprintf(stderr, "no picture named %s\n\n%s", name.c_str(), usage_text);
          return 2;
        }
    } else {
      std::fputs(usage_text, stderr);
      return 2;
    }
  }
  const std::filesystem::path here = std::filesystem::canonical("/proc/self/exe").parent_path();
  const std::string replay = (here.parent_path() / "mandel16-replay").string();
  const std::vector<std::string> peer_binding{"OMP_PROC_BIND=close", "OMP_PLACES=threads"};
  const std::vector<int> cpus = allowed_cpus();

  std::printf(
      "| CPUs | picture | program wall ms | plain peer wall ms | vector peer wall ms | "
      "plain / program | vector / program | program CPU ms | plain peer CPU ms | "
      "vector peer CPU ms | plain / program CPU | vector / program CPU |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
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
      const std::vector<std::string> arguments{picture.A1,  picture.A2,    picture.B1,
                                               picture.B2,  picture.cells, picture.cells,
                                               picture.NMAX};
      const auto peer = [&](const char* name) {
        std::vector<std::string> command{(here / name).string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return Contender{command, peer_binding, {}, {}};
      };
      Contender contenders[] = {{{replay, "--keys", keys}, {}, {}, {}},
                                peer("plain_loop_peer"),
                                peer("vector_loop_peer")};
      constexpr int contender_count = std::size(contenders);
      for (int run = 0; run < runs; ++run) {
        // Each run starts with another of them.
        for (int turn = 0; turn < contender_count; ++turn) {
          Contender& c = contenders[(run + turn) % contender_count];
          const Times t = run_pinned(list, c.command, c.environment);
          c.wall.push_back(t.wall);
          c.cpu.push_back(t.cpu);
        }
      }
      Spread wall[contender_count], cpu[contender_count];
      for (int i = 0; i < contender_count; ++i) {
        wall[i] = spread_of(contenders[i].wall);
        cpu[i] = spread_of(contenders[i].cpu);
      }
      std::printf("| %s (%zu) | %s | %s | %s | %s | %.2f | %.2f | %s | %s | %s | %.2f | %.2f |\n",
                  budget.c_str(), count, picture.name, shown(wall[0]).c_str(),
                  shown(wall[1]).c_str(), shown(wall[2]).c_str(), wall[1].median / wall[0].median,
                  wall[2].median / wall[0].median, shown(cpu[0]).c_str(), shown(cpu[1]).c_str(),
                  shown(cpu[2]).c_str(), cpu[1].median / cpu[0].median,
                  cpu[2].median / cpu[0].median);
      std::fflush(stdout);
    }
  }
}
