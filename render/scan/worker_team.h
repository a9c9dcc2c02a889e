#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/scan/thread_sleep.h"

namespace mandel16 {

// Work that several threads do at once, each calling work() until it returns:
// when there is nothing more to do, or when the work has been called off.
class SharedWork {
 public:
  virtual void work() = 0;

 protected:
  ~SharedWork() = default;
};

// The threads that the region scan sets to its counts: started once and kept
// until the program ends, because starting a thread per core for every
// picture costs about as much as all the counts of the default picture. They
// are started ahead of the first picture by start() (while the dialog is
// answered), or else by the first begin(), and come up in the background: a
// starter thread makes them while the thread that started them goes on.
// Between two pieces of work they sleep, using no CPU. Where the process may
// use a CPU for each of them besides the one the drawing thread is on, they
// stay off that one. One piece of shared work at a time: it begins with
// begin() and ends with end(), which returns once every thread that took it
// up has come back from it. The destructor joins the threads, also while the
// program's end unwinds, and also while they are still being made.
class WorkerTeam {
 public:
  // One thread per CPU that the process may use, but one: the drawing thread
  // keeps that one busy. None on one CPU.
  WorkerTeam();
  // `threads` threads, or as many as the system gives.
  explicit WorkerTeam(unsigned threads);
  ~WorkerTeam();
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  // The threads the team has or is to have: fewer once the system has given
  // no more.
  unsigned size() const { return size_.load(std::memory_order_relaxed); }
  // Whether the process may use a CPU for each thread of the team and one
  // for the thread that sets it to work.
  bool every_thread_has_a_cpu() const { return every_thread_has_a_cpu_; }

  // Has the threads made, if that has not begun yet, without waiting for
  // them; they keep off the CPU that the calling thread is on now.
  void start();
  // Sets every thread to `work`, starting them first if need be: those still
  // being made take it up as they come. They keep off the CPU that the
  // calling thread is on now.
  void begin(SharedWork& work);
  // Waits until every thread that has taken up the work begun last has
  // returned from it: the work must have been finished or called off. A
  // thread that comes later does not take it up.
  void end();

 private:
  // `threads` threads, or one per CPU but one, for `cpus` usable CPUs.
  WorkerTeam(unsigned cpus, std::optional<unsigned> threads);
  // Makes the threads until there are size()
  // or the team closes: on the starter thread, or on the calling one where
  // no starter can be had.
  void make_threads();
  static void* run_starter(void* team);
  static void* run_thread(void* team);
  void serve();

  // Changes when a work begins and when the team closes: the threads sleep
  // on it between two pieces of work.
  std::atomic<std::uint32_t> calls_{0};
  std::atomic<SharedWork*> work_{nullptr};  // the work begun last, until it ends
  // The threads at work_, or about to look whether there is one; end() waits
  // on it.
  std::atomic<std::uint32_t> working_{0};
  std::atomic<bool> closing_{false};
  std::atomic<unsigned> size_;
  const bool every_thread_has_a_cpu_;
  bool started_ = false;
  // The CPUs the threads may run on but the drawing thread's; none for
  // anywhere, where leaving one out would leave fewer than one each.
  std::vector<int> allowed_;
  int born_off_ = -1;  // the drawing thread's CPU when the threads were made
  // Whether the threads were made on their CPUs; where the system cannot say
  // so as it makes them, each keeps to them once it first takes up work.
  bool born_on_cpus_ = false;
  // The drawing thread's CPU when the work begun last began: each thread
  // keeps off it once it takes that work up.
  std::atomic<int> drawing_cpu_{-1};
  // Filled by the starter; read once it has been joined.
  std::vector<pthread_t> threads_;
  pthread_t starter_{};
  bool has_starter_ = false;
};

}  // namespace mandel16
