#include "render/scan/worker_team.h"

#include <system_error>

#include "render/scan/usable_cpus.h"

namespace mandel16 {

WorkerTeam::WorkerTeam() : WorkerTeam(usable_cpus() - 1) {}

// A team of none, which a small picture's scan makes, reads nothing.
WorkerTeam::WorkerTeam(unsigned threads)
    : size_(threads), every_thread_has_a_cpu_(threads == 0 || threads < usable_cpus()) {}

void WorkerTeam::start_threads() {
  const std::vector<int> cpus = cpus_for_workers(allowed_cpus(), current_cpu(), size_);
  threads_.reserve(size_);
  try {
    while (threads_.size() < size_) {
      threads_.emplace_back([this] { serve(); });
      if (!cpus.empty()) keep_on_cpus(threads_.back(), cpus);
    }
  } catch (const std::system_error&) {
    // No more threads to be had: the ones there are do the work (with none,
    // the drawing thread does the counts itself).
    size_ = static_cast<unsigned>(threads_.size());
  }
}

WorkerTeam::~WorkerTeam() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  work_begun_.notify_all();
  for (std::thread& thread : threads_) thread.join();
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
