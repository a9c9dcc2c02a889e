#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "render/cell_centres.h"
#include "render/kernels/escape_cells.h"

namespace mandel16 {

// What the drawing thread learns of one cell from the worker that iterates it.
struct CellOutcome {
  // Steps taken so far (the key polls the one-cell-at-a-time scan has made at
  // this cell by then); final once the status has left running.
  std::atomic<std::uint64_t> steps{0};
  // Stored last, once, when the iteration has ended in any way; I and
  // failure_site are valid from then on.
  std::atomic<kernels::CellStatus> status{kernels::CellStatus::running};
  float I = 1;
  int failure_site = 0;
};

// True once a cell's count is known: finished, or failed. An endless cell never
// gets one.
inline bool counted(kernels::CellStatus status) {
  return status == kernels::CellStatus::finished || status == kernels::CellStatus::overflowed;
}

// A run of consecutive cells of the scan, filled by the drawing thread and
// iterated as one span by one worker.
struct CellBatch {
  static constexpr std::size_t capacity = 64;

  std::size_t size = 0;
  // The drawing thread's own copy of the centres, for the painting.
  std::array<CellCentre, capacity> centres;
  // The worker's while the batch is out: nothing else reads them then.
  std::array<kernels::EscapeCell, capacity> cells;
  std::array<CellOutcome, capacity> outcomes;
  // Handed out and not yet let go by its worker; guarded by the pool's mutex.
  bool out = false;
};

// Worker threads that iterate the scan's cells ahead of the painting, with the
// fastest exact kernel. Batches are numbered by tickets in scan order and
// live in a ring: the batch of ticket t takes the place of ticket t - ring_size
// once the drawing thread has painted that one and its worker has let go.
// Workers take the batches in the order they are handed out and publish each
// cell's progress as they go, so that the drawing thread can paint in scan
// order and take the keys of every cell's steps.
//
// Batches are handed out quietly and the workers set to them a run at a time
// (set_to_work, and before every wait of the drawing thread): waking a thread
// costs more than the cells of a small batch, so the drawing thread wakes one
// worker and each worker that takes a batch and finds more wakes the next.
// Workers are started as they are needed, up to the number asked for: one
// with the first run, and as many as there are batches waiting whenever
// batches of an earlier run are still untaken. A picture whose painting is
// slower than its counts gets by with few of them. The destructor stops the
// workers and joins them, also while the program's end unwinds.
class EscapeCountPool {
 public:
  using Clock = std::chrono::steady_clock;

  // At least one worker, a ring of at least two batches.
  EscapeCountPool(unsigned most_workers, std::size_t ring_size, float NMAX);
  ~EscapeCountPool();
  EscapeCountPool(const EscapeCountPool&) = delete;
  EscapeCountPool& operator=(const EscapeCountPool&) = delete;

  std::size_t ring_size() const { return ring_.size(); }
  // Tickets below this have been handed out.
  std::uint64_t handed_out() const { return handed_out_; }

  CellBatch& batch(std::uint64_t ticket) { return ring_[ticket % ring_.size()]; }

  // The batch of the next ticket, emptied, once its place in the ring is free:
  // the caller has painted the batch that held it before, and this waits (only
  // briefly) until its worker has let go.
  CellBatch& batch_to_fill();

  // Hands out the batch of the next ticket with its cells filled in.
  void hand_out();

  // Wakes or starts workers for the batches handed out and not yet taken.
  void set_to_work();

  // Waits until the count of cell `index` of batch `ticket` is known or the
  // deadline has passed; true when it is known.
  bool wait_for_count(std::uint64_t ticket, std::size_t index, Clock::time_point deadline);

 private:
  static constexpr std::uint64_t no_ticket = UINT64_MAX;

  void start_worker();
  void work();
  void iterate(std::uint64_t ticket);
  // Copies the progress of the batch's cells into their outcomes; returns
  // whether any cell has settled in this round and whether all have.
  struct Published {
    bool settled_any = false;
    bool all_settled = true;
  };
  Published publish(CellBatch& b);
  void tell_drawing_thread(std::uint64_t ticket);
  void let_go(std::uint64_t ticket);

  const kernels::Kernel kernel_;
  const kernels::EscapeRun run_;
  std::vector<CellBatch> ring_;

  std::mutex mutex_;
  std::condition_variable work_handed_out_;  // workers wait here
  std::condition_variable progress_;         // the drawing thread waits here
  std::uint64_t handed_out_ = 0;             // written under the mutex by the drawing thread only
  std::uint64_t claimed_ = 0;                // tickets below this have been taken by a worker
  std::uint64_t announced_ = 0;              // handed_out_ at the last set_to_work
  std::uint64_t awaited_ = no_ticket;        // the batch the drawing thread is waiting on
  unsigned idle_ = 0;                        // workers waiting for a batch, or woken for one
  std::atomic<bool> stopping_{false};        // set under the mutex, read between kernel calls

  unsigned most_workers_;
  std::vector<std::thread> workers_;  // started and joined by the drawing thread
};

}  // namespace mandel16
