#include "render/scan/worker_team.h"

#include <limits>
#include <span>

#include "render/scan/usable_cpus.h"

namespace mandel16 {

// The usable CPUs are counted once: that reads files.
WorkerTeam::WorkerTeam() : WorkerTeam(usable_cpus(), std::nullopt) {}

// A team of none, which a small picture's scan makes, reads nothing.
WorkerTeam::WorkerTeam(unsigned threads) : WorkerTeam(threads == 0 ? 1 : usable_cpus(), threads) {}

WorkerTeam::WorkerTeam(unsigned cpus, std::optional<unsigned> threads)
    : size_(threads.value_or(cpus - 1)), every_thread_has_a_cpu_(size() < cpus) {}

namespace {

// What a thread born anywhere keeps off: unlike every CPU, and unlike the -1
// of a drawing thread's CPU that cannot be told.
constexpr int none_kept_off = std::numeric_limits<int>::min();

// The attributes of the team's threads, the starter's too: they run on
// `cpus` but `left_out` (anywhere for no CPUs) from their start, so that none
// waits behind the thread that made it, which it would until the system moved
// it, and none takes up work where it is not to run. A worker's cells and
// placer lie in the count ring's storage: its stack holds only the calls of
// its work, which take a small part of this one even under the sanitizers;
// the default of 8 MB would only make the end of each thread clear more.
struct ThreadAttributes {
  ThreadAttributes(std::span<const int> cpus, int left_out) {
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::size_t{256} << 10);
    on_cpus = !cpus.empty() && start_on_cpus(attributes, cpus, left_out);
  }
  ~ThreadAttributes() { pthread_attr_destroy(&attributes); }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;

  pthread_attr_t attributes;
  bool on_cpus = false;  // the threads made with these start on their CPUs
};

}  // namespace

void WorkerTeam::start() {
  if (started_ || size() == 0) return;
  started_ = true;
  const std::vector<int> allowed = allowed_cpus();
  born_off_ = current_cpu();
  if (!cpus_for_workers(allowed, born_off_, size()).empty()) allowed_ = allowed;
  drawing_cpu_.store(born_off_, std::memory_order_relaxed);
  // The starter allocates (the system's record of each thread it makes), the
  // workers never do.
  const ThreadAttributes starter(allowed_, born_off_);
  has_starter_ =
      pthread_create(&starter_, &starter.attributes, &WorkerTeam::run_starter, this) == 0;
  // With no thread to be had for it, this one makes them, if any can be made.
  if (!has_starter_) make_threads();
}

void WorkerTeam::make_threads() {
  // Made directly, not as std::thread, which frees its start-up record on the
  // thread's way out: a thread's first free sets up a heap of its own, a
  // large mapping, made at the program's end by every worker at once.
  const ThreadAttributes worker(allowed_, born_off_);
  born_on_cpus_ = worker.on_cpus;
  while (threads_.size() < size() && !closing_.load(std::memory_order_acquire)) {
    pthread_t thread;
    if (pthread_create(&thread, &worker.attributes, &WorkerTeam::run_thread, this) != 0) {
      // No more threads to be had: the ones there are do the work (with none,
      // the drawing thread does the counts itself).
      size_.store(static_cast<unsigned>(threads_.size()), std::memory_order_relaxed);
      break;
    }
    threads_.push_back(thread);
  }
}

void* WorkerTeam::run_starter(void* team) {
  static_cast<WorkerTeam*>(team)->make_threads();
  return nullptr;
}

void* WorkerTeam::run_thread(void* team) {
  static_cast<WorkerTeam*>(team)->serve();
  return nullptr;
}

WorkerTeam::~WorkerTeam() {
  closing_.store(true, std::memory_order_release);
  calls_.fetch_add(1, std::memory_order_release);
  wake_all_waiting(calls_);
  // The starter makes no more threads once the team closes; those it has
  // made see the team closing before they first sleep.
  if (has_starter_) pthread_join(starter_, nullptr);
  for (const pthread_t thread : threads_) pthread_join(thread, nullptr);
}

void WorkerTeam::begin(SharedWork& work) {
  start();
  // The drawing thread may have moved since the team was made.
  if (!allowed_.empty()) drawing_cpu_.store(current_cpu(), std::memory_order_relaxed);
  work_.store(&work, std::memory_order_release);
  calls_.fetch_add(1, std::memory_order_release);
  wake_all_waiting(calls_);
}

void WorkerTeam::end() {
  work_.store(nullptr, std::memory_order_seq_cst);
  for (unsigned working; (working = working_.load(std::memory_order_seq_cst)) != 0;)
    wait_while_equal(working_, working);
}

void WorkerTeam::serve() {
  // Woken all at once, the threads take up the work without a lock: under
  // one they would come to it one after the other.
  std::uint32_t seen = 0;
  int kept_off = born_on_cpus_ ? born_off_ : none_kept_off;
  for (;;) {
    wait_while_equal(calls_, seen);
    seen = calls_.load(std::memory_order_acquire);
    if (closing_.load(std::memory_order_acquire)) return;
    if (const int drawing_cpu = drawing_cpu_.load(std::memory_order_relaxed);
        !allowed_.empty() && drawing_cpu != kept_off && keep_on_cpus(allowed_, drawing_cpu))
      kept_off = drawing_cpu;
    // Counted before it looks for the work: end(), which lets go of the work
    // before it looks at the count, either finds this thread counted and
    // waits for it, or has let go, and this thread finds no work.
    working_.fetch_add(1, std::memory_order_seq_cst);
    if (SharedWork* const work = work_.load(std::memory_order_seq_cst)) work->work();
    // Straight back to sleep: the next call is the next picture's, which
    // the dialog puts far off, or the team's close, which a brief wait awake
    // catches too seldom to pay for the CPU time it takes.
    if (working_.fetch_sub(1, std::memory_order_release) == 1) wake_all_waiting(working_);
  }
}

}  // namespace mandel16
