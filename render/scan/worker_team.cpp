#include "render/scan/worker_team.h"

#include "render/scan/usable_cpus.h"

namespace mandel16 {

WorkerTeam::WorkerTeam() : WorkerTeam(usable_cpus() - 1) {}

// A team of none, which a small picture's scan makes, reads nothing.
WorkerTeam::WorkerTeam(unsigned threads)
    : size_(threads), every_thread_has_a_cpu_(threads == 0 || threads < usable_cpus()) {}

namespace {

// A worker's stack holds the cells of a run of batches and a placer, some
// 240 KB (more under the sanitizers): the default of 8 MB would only make the
// end of each thread clear more.
constexpr std::size_t worker_stack_bytes = std::size_t{1} << 20;

}  // namespace

void WorkerTeam::start_threads() {
  const std::vector<int> cpus = cpus_for_workers(allowed_cpus(), current_cpu(), size_);
  // Made directly, not as std::thread, which frees its start-up record on the
  // thread's way out: a thread's first free sets up a heap of its own, a
  // large mapping, made at the program's end by every worker at once.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, worker_stack_bytes);
  threads_.reserve(size_);
  while (threads_.size() < size_) {
    pthread_t thread;
    if (pthread_create(&thread, &attributes, &WorkerTeam::run_thread, this) != 0) {
      // No more threads to be had: the ones there are do the work (with none,
      // the drawing thread does the counts itself).
      size_ = static_cast<unsigned>(threads_.size());
      break;
    }
    threads_.push_back(thread);
    if (!cpus.empty()) keep_on_cpus(thread, cpus);
  }
  pthread_attr_destroy(&attributes);
}

void* WorkerTeam::run_thread(void* team) {
  static_cast<WorkerTeam*>(team)->serve();
  return nullptr;
}

WorkerTeam::~WorkerTeam() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  work_begun_.notify_all();
  for (const pthread_t thread : threads_) pthread_join(thread, nullptr);
}

void WorkerTeam::begin(SharedWork& work) {
  if (threads_.size() < size_) start_threads();
  {
    const std::lock_guard lock(mutex_);
    work_ = &work;
    ++works_begun_;
    still_working_ = static_cast<unsigned>(threads_.size());
  }
  work_begun_.notify_all();
}

void WorkerTeam::end() {
  std::unique_lock lock(mutex_);
  work_left_.wait(lock, [&] { return still_working_ == 0; });
  work_ = nullptr;
}

void WorkerTeam::serve() {
  std::uint64_t works_seen = 0;
  for (;;) {
    SharedWork* work = nullptr;
    {
      std::unique_lock lock(mutex_);
      work_begun_.wait(lock, [&] { return closing_ || works_begun_ != works_seen; });
      if (closing_) return;
      works_seen = works_begun_;
      work = work_;
    }
    work->work();
    bool last = false;
    {
      const std::lock_guard lock(mutex_);
      last = --still_working_ == 0;
    }
    if (last) work_left_.notify_one();
  }
}

}  // namespace mandel16
