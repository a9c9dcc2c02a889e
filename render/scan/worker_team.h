#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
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

// The threads that the region scan sets to its counts: started once, when
// first set to work, and kept until the program ends, because starting a
// thread per core for every picture would cost a small picture as much as its
// counts. A program that draws only pictures too small to share
// out never starts them. Between two pictures they sleep. Where the process
// may use a CPU for each of them besides the one the drawing thread is on,
// they stay off that one. One piece of shared work at a time: it
// begins with begin() and ends with end(), which returns once every thread has
// come back from it. The destructor joins the threads, also while the
// program's end unwinds.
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

  // The threads the team has, or will have once set to work.
  unsigned size() const { return size_; }
  // Whether the process may use a CPU for each thread of the team and one
  // for the thread that sets it to work.
  bool every_thread_has_a_cpu() const { return every_thread_has_a_cpu_; }

  // Sets every thread to `work`.
  void begin(SharedWork& work);
  // Waits until every thread has returned from the work begun last: the work
  // must have been finished or called off.
  void end();

 private:
  // Starts the threads, on the CPUs chosen for them (see cpus_for_workers).
  void start_threads();
  static void* run_thread(void* team);
  void serve();

  SleepMutex mutex_;
  SleepCondition work_begun_;  // the threads wait here between two pieces of work
  SleepCondition work_left_;   // end() waits here
  SharedWork* work_ = nullptr;
  std::uint64_t works_begun_ = 0;
  unsigned still_working_ = 0;
  bool closing_ = false;
  unsigned size_;
  bool every_thread_has_a_cpu_;
  std::vector<pthread_t> threads_;
};

}  // namespace mandel16
