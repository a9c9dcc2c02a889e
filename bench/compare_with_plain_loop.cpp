// The whole program against two peers that count the same cell centres
// without its exactness: the plain double loop (plain_loop_peer) and the same
// loop in vector lanes with fused multiply-adds (vector_loop_peer), each a
// process of its own started afresh and pinned as `taskset -c` pins (without
// taskset's own start in its time) to the first 1, 2, 4 and 8 CPUs the
// benchmark may use and to all of them, on the pictures below. The runs of the three alternate, each run in another order, so that
// a change in the machine's load falls on all; every row shows the median and
// the spread (least-most) of the wall time and of the CPU time (user +
// system), and the ratios of the medians: a peer's time over the program's,
// above 1 where the program is faster.
//
// The program runs as the replay tool typing a picture's dialog answers and
// ends at the new-picture question; the tools are taken from the build tree
// this benchmark lies in. With --example, the program alone runs the README's
// replay example, its PNG written, in turns with another build's replay tool
// where one is given. The peers' OpenMP threads are bound one to a CPU
// through their environment (OMP_PROC_BIND=close, OMP_PLACES=threads), the
// only way to bind them: the runtime reads it as it loads, before a peer's
// own code runs, and ignores a parallel region's proc_bind clause without
// places. Unbound, the threads of a parallel region can take milliseconds to
// meet on a guest, which would handicap the peers.

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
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

// Runs `command` pinned to `cpus`, its output thrown away, with the
// environment `variables` added. The child is pinned as taskset would pin
// it, by inheriting the affinity of this process for the while, so that the
// time is the command's own, without a taskset started before it.
Times run_pinned(const cpu_set_t& cpus, const std::vector<std::string>& command,
                 const std::vector<std::string>& variables) {
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> settings = variables;
  std::vector<char*> environment;
  for (std::string& setting : settings) environment.push_back(setting.data());
  for (char** variable = environ; *variable != nullptr; ++variable)
    environment.push_back(*variable);
  environment.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  cpu_set_t own;
  sched_getaffinity(0, sizeof own, &own);
  sched_setaffinity(0, sizeof cpus, &cpus);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int refused =
      posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environment.data());
  int status = 0;
  rusage usage{};
  if (refused == 0) wait4(child, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  sched_setaffinity(0, sizeof own, &own);
  posix_spawn_file_actions_destroy(&actions);
  if (refused != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s\n", words[0].c_str());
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

// Milliseconds with `decimals` places.
std::string shown(const Spread& s, int decimals = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f (%.*f-%.*f)", decimals, s.median * 1e3, decimals,
                s.least * 1e3, decimals, s.most * 1e3);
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
cpu_set_t first_cpus(const std::vector<int>& cpus, std::size_t count) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (std::size_t i = 0; i < count && i < cpus.size(); ++i) CPU_SET(cpus[i], &set);
  return set;
}

// One of those timed: how it is run, and its times run by run.
struct Contender {
  std::vector<std::string> command;
  std::vector<std::string> environment;
  std::vector<double> wall, cpu;
};

// Runs each of `contenders` `runs` times on `cpus`, each run starting with
// another of them.
void run_in_turns(const cpu_set_t& cpus, std::span<Contender> contenders, int runs) {
  for (int run = 0; run < runs; ++run) {
    for (std::size_t turn = 0; turn < contenders.size(); ++turn) {
      Contender& c = contenders[(static_cast<std::size_t>(run) + turn) % contenders.size()];
      const Times t = run_pinned(cpus, c.command, c.environment);
      c.wall.push_back(t.wall);
      c.cpu.push_back(t.cpu);
    }
  }
}

// The dialog's answers for `picture`, each ended by Enter, then no grid and
// the last answer.
std::string keys_of(const Picture& picture) {
  return std::string(picture.A1) + "\n" + picture.A2 + "\n" + picture.B1 + "\n" + picture.B2 +
         "\n" + picture.cells + "\n" + picture.cells + "\n" + picture.NMAX + "\nN\nL\n";
}

// The README's replay example, the whole set at NMAX 200 written as a PNG,
// run by this build's replay tool and by `against`, if given, in turns; each
// writes its PNG into a directory of its own under the system's temporary
// one, replacing the file of its previous run as a user running it again
// would.
void time_example(const std::string& replay, const std::string& against,
                  const std::vector<std::string>& budgets, const std::vector<int>& cpus, int runs) {
  std::string pattern = (std::filesystem::temp_directory_path() / "replay-example.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  const std::filesystem::path directory = pattern;
  const std::string keys = keys_of(pictures[0]);
  std::vector<Contender> contenders{
      {{replay, "--keys", keys, "--png", (directory / "program.png").string()}, {}, {}, {}}};
  if (!against.empty())
    contenders.push_back(
        {{against, "--keys", keys, "--png", (directory / "against.png").string()}, {}, {}, {}});
  std::printf(against.empty()
                  ? "| CPUs | example wall ms | example CPU ms |\n|---|---|---|\n"
                  : "| CPUs | example wall ms | example CPU ms | against wall ms | "
                    "against CPU ms | against / program |\n|---|---|---|---|---|---|\n");
  for (const std::string& budget : budgets) {
    const std::size_t count = budget == "all" ? cpus.size() : std::stoul(budget);
    if (count > cpus.size()) continue;
    for (Contender& c : contenders) c.wall.clear(), c.cpu.clear();
    run_in_turns(first_cpus(cpus, count), contenders, runs);
    // A change to the example's fixed costs is small: two places show it.
    constexpr int decimals = 2;
    std::printf("| %s (%zu) | %s | %s |", budget.c_str(), count,
                shown(spread_of(contenders[0].wall), decimals).c_str(),
                shown(spread_of(contenders[0].cpu), decimals).c_str());
    if (!against.empty())
      std::printf(" %s | %s | %.2f |", shown(spread_of(contenders[1].wall), decimals).c_str(),
                  shown(spread_of(contenders[1].cpu), decimals).c_str(),
                  spread_of(contenders[1].wall).median / spread_of(contenders[0].wall).median);
    std::printf("\n");
    std::fflush(stdout);
  }
  std::filesystem::remove_all(directory);
}

const char usage_text[] =
    "usage: compare_with_plain_loop [--runs N] [--budgets LIST] [--pictures LIST]\n"
    "       compare_with_plain_loop --example [--against REPLAY] [--runs N] [--budgets LIST]\n"
    "\n"
    "Times the whole program (the replay tool typing a picture's answers) against\n"
    "plain_loop_peer and vector_loop_peer, pinned to the first CPUs of each budget,\n"
    "in alternating runs, and prints a Markdown table of medians, spreads and ratios.\n"
    "Each process is pinned as taskset pins it, without a taskset started before it.\n"
    "\n"
    "  --runs N          runs of each, per budget and picture (default 5)\n"
    "  --budgets LIST    CPU counts, comma-separated, 'all' for every allowed CPU\n"
    "                    (default 1,2,4,8,all); a budget above the allowed CPUs is left out\n"
    "  --pictures LIST   pictures, comma-separated, of: shallow, nmax2000, seahorse, deep\n"
    "                    (default all)\n"
    "  --example         instead, the README's replay example (shallow, its PNG written\n"
    "                    into a temporary directory) by the program alone\n"
    "  --against REPLAY  with --example: another build's replay tool, in turns with\n"
    "                    this build's (a build before a change)\n"
    "  --help            this text\n";

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::vector<std::string> budgets{"1", "2", "4", "8", "all"};
  std::vector<std::string> chosen;
  bool example = false;
  std::string against;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--help") {
      std::fputs(usage_text, stdout);
      return 0;
    }
    if (option == "--example") {
      example = true;
      --i;  // takes no value
      continue;
    }
    if (i + 1 >= argc) {
      std::fputs(usage_text, stderr);
      return 2;
    }
    if (option == "--runs") {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (option == "--against") {
      against = argv[i + 1];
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
  if (!against.empty() && !example) {
    std::fputs(usage_text, stderr);
    return 2;
  }
  if (example) {
    time_example(replay, against, budgets, cpus, runs);
    return 0;
  }

  std::printf(
      "| CPUs | picture | program wall ms | plain peer wall ms | vector peer wall ms | "
      "plain / program | vector / program | program CPU ms | plain peer CPU ms | "
      "vector peer CPU ms | plain / program CPU | vector / program CPU |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const std::string& budget : budgets) {
    const std::size_t count = budget == "all" ? cpus.size() : std::stoul(budget);
    if (count > cpus.size()) continue;
    const cpu_set_t budget_cpus = first_cpus(cpus, count);
    for (const Picture& picture : pictures) {
      if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), picture.name) == chosen.end())
        continue;
      const std::vector<std::string> arguments{picture.A1,  picture.A2,    picture.B1,
                                               picture.B2,  picture.cells, picture.cells,
                                               picture.NMAX};
      const auto peer = [&](const char* name) {
        std::vector<std::string> command{(here / name).string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return Contender{command, peer_binding, {}, {}};
      };
      Contender contenders[] = {{{replay, "--keys", keys_of(picture)}, {}, {}, {}},
                                peer("plain_loop_peer"),
                                peer("vector_loop_peer")};
      constexpr int contender_count = std::size(contenders);
      run_in_turns(budget_cpus, contenders, runs);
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
