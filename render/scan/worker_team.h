#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace mandel16 {

// Work that several threads do at once, each calling work() until it returns:
// when there is nothing more to do, or when the work has been called off.
class SharedWork {
 public:
  virtual void work() = 0;

 protected:
  ~SharedWork() = default;
};

// The threads that the region scan sets to its counts: started once, with the
// program, and kept until it ends, because starting a thread per core for
// every picture costs about as much as all the counts of the default picture.
// Between two pictures they sleep. One piece of shared work at a time: it
// begins with begin() and ends with end(), which returns once every thread has
// come back from it. The destructor joins the threads, also while the
// program's end unwinds.
class WorkerTeam {
 public:
  // One thread per core but one: the drawing thread keeps that one busy.
  WorkerTeam();
  // `threads` threads, or as many as the system gives.
  explicit WorkerTeam(unsigned threads);
  ~WorkerTeam();
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  unsigned size() const { return static_cast<unsigned>(threads_.size()); }

  // Sets every thread to `work`.
  void begin(SharedWork& work);
  // Waits until every thread has returned from the work begun last: the work
  // must have been finished or called off.
  void end();

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable work_begun_;  // the threads wait here between two pieces of work
  std::condition_variable work_left_;   // end() waits here
  SharedWork* work_ = nullptr;
  std::uint64_t works_begun_ = 0;
  unsigned still_working_ = 0;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace mandel16
