#include "render/scan/worker_team.h"

#include <algorithm>
#include <system_error>

namespace mandel16 {

WorkerTeam::WorkerTeam()
    : WorkerTeam(std::max(std::thread::hardware_concurrency(), 2u) - 1) {}

WorkerTeam::WorkerTeam(unsigned threads) {
  threads_.reserve(threads);
  try {
    while (threads_.size() < threads) threads_.emplace_back([this] { serve(); });
  } catch (const std::system_error&) {
    // No more threads to be had: the ones there are do the work (with none,
    // the scan does its counts itself).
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
  {
    const std::lock_guard lock(mutex_);
    work_ = &work;
    ++works_begun_;
    still_working_ = size();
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
