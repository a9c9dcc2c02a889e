#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "render/kernels/kernels.h"
#include "render/scan/cell_batch.h"
#include "render/scan/cell_centres.h"
#include "render/scan/cell_painting.h"
#include "render/scan/private/cache_line.h"
#include "render/scan/private/sleeping_workers.h"
#include "render/scan/thread_sleep.h"
#include "render/scan/worker_team.h"

namespace mandel16 {

// The shared side of a count ring: the batches, numbered by tickets in scan
// order, that the drawing thread hands out and the workers (and the drawing
// thread) count. The batch of ticket t takes the place of ticket t - ring
// size once the drawing thread has taken that one's cells and its worker has
// let go. Workers take the batches in the order they are handed out and
// publish each cell's progress as they go.
//
// No thread waits awake where the team and the drawing thread have fewer CPUs
// than threads: a thread that looks again and again could take the CPU that
// the one it waits for needs. Elsewhere a thread waits awake only briefly,
// and of the workers only one at a time. A worker that finds no batch sleeps
// until woken; the drawing thread, waiting for a count, iterates a batch that
// no worker has taken yet (so a ring without workers does all its counts on
// the drawing thread), and sleeps until the count comes or the deadline
// passes only when there is none. The drawing thread wakes a sleeping worker
// for a batch it hands out; a worker that takes its share of the batches
// waiting and finds more wakes a sleeper for each.
class RingWork : private SharedWork {
 public:
  using Clock = std::chrono::steady_clock;

  // The most batches a thread takes at once: the drawing thread when it has
  // no workers, a worker when that many are its share of the batches
  // waiting. The kernel iterates them as one span, and its lanes stay full
  // over them but for the last cells of the last. The drawing thread alone
  // takes half a ring at most, which it fills anew while it paints the
  // other half.
  static constexpr std::size_t most_batches_taken = 16;

  // Sets the workers to the ring's work.
  RingWork(WorkerTeam& workers, std::size_t ring_size, float NMAX, const CellPlacer& placer);
  // Calls the work off and waits until every worker has come back from it.
  ~RingWork();
  RingWork(const RingWork&) = delete;
  RingWork& operator=(const RingWork&) = delete;

  std::size_t ring_size() const { return ring_.size(); }
  // Tickets below this have been handed out.
  std::uint64_t handed_out() const { return handed_out_.load(std::memory_order_relaxed); }
  CellBatch& batch(std::uint64_t ticket) { return ring_[ticket % ring_.size()]; }

  // The batch of the next ticket, emptied, once its place in the ring is free:
  // the drawing thread has taken the cells of the batch that held it before,
  // and this waits (only briefly) until its worker has let go.
  CellBatch& batch_to_fill();
  // Hands out the batch of the next ticket with its cells filled in.
  void hand_out();
  // Asks for the outcomes of batch `ticket` ahead of their painting.
  void prefetch_outcomes(std::uint64_t ticket);
  // Waits until the count of cell `index` of batch `ticket` is known or the
  // deadline has passed, counting batches that no worker has taken
  // meanwhile; true when it is known. The batches before `ticket` must have
  // been taken.
  bool wait_for_count(std::uint64_t ticket, std::size_t index, Clock::time_point deadline);

 private:
  static constexpr std::uint64_t no_ticket = UINT64_MAX;

  void work() override;
  // Takes the oldest batches not yet taken, the first of them `first`, in a
  // row: the share of one of `sharers` threads of those waiting, at least
  // one and at most `most`; returns how many (none when there is none).
  // Shares keep the batches spread over the threads while few wait, and
  // give each a long run when many do.
  std::size_t claim(std::uint64_t& first, std::size_t most, std::size_t sharers);
  // Waits as worker `worker` until a batch is there to be taken; false when
  // the work is called off.
  bool wait_for_batch(std::size_t worker);
  // The centres and iteration state of the cells of the most batches taken.
  struct BatchCells {
    std::array<CellCentre, most_batches_taken * CellBatch::capacity> centres;
    std::array<kernels::EscapeCell, most_batches_taken * CellBatch::capacity> cells;
  };
  // What a thread needs for the batches it has taken: the cells' centres and
  // iteration state, which stay in that thread's cache, and its own copy of
  // the placer. A worker keeps this and its cells on its stack: it allocates
  // nothing, since a thread's first allocation sets up a heap of its own, a
  // large mapping made while the other threads fault pages in. The drawing
  // thread keeps one here. The batches taken in a row are iterated as one
  // span: the lanes that the last cells of a batch leave idle take the first
  // of the next.
  struct BatchWork {
    BatchWork(const CellPlacer& placer, std::span<CellCentre> centres,
              std::span<kernels::EscapeCell> cells)
        : placer(placer), centres(centres), cells(cells) {}
    // Whether batch `ticket` is among those taken.
    bool holds(std::uint64_t ticket) const {
      return ticket >= first_ticket && ticket - first_ticket < batches;
    }

    CellPlacer placer;
    std::uint64_t first_ticket = 0;
    std::size_t batches = 0;  // taken, from first_ticket on; none between two takes
    const std::span<CellCentre> centres;
    const std::span<kernels::EscapeCell> cells;
    // Where the cells of each batch taken begin in cells; one entry more ends
    // the last.
    std::array<std::size_t, most_batches_taken + 1> starts;
    // Of each batch taken: no cell has yet settled otherwise than finished
    // and placed.
    std::array<bool, most_batches_taken> wholly_placed;
  };
  // Sets up the cells of the `count` batches just taken, from `first` on.
  void begin_iteration(std::uint64_t first, std::size_t count, BatchWork& work);
  // Iterates the cells of the batches taken, publishing their progress, until
  // every one has settled (then lets the batches go and returns true), the
  // work is called off (the same), or the deadline has passed (false).
  bool iterate(BatchWork& work, Clock::time_point deadline);
  // Copies the progress of the cells of the taken batch `k` into their
  // outcomes, with the placement of each that has finished; returns whether
  // any cell has settled in this round and whether all have. Clears the
  // batch's wholly_placed when a cell settles otherwise than finished and
  // placed.
  struct Published {
    bool settled_any = false;
    bool all_settled = true;
  };
  Published publish(std::size_t k, BatchWork& work);
  // Wakes the drawing thread if it sleeps on one of the batches taken.
  void tell_drawing_thread(const BatchWork& work);
  // Sleeps until `ready` holds or the deadline has passed, as the batch
  // `ticket`; true when it holds.
  template <class Ready>
  bool drawing_thread_waits(std::uint64_t ticket, Clock::time_point deadline, Ready ready);

  const kernels::Kernel kernel_;
  const kernels::EscapeRun run_;
  const CellPlacer placer_;
  const bool may_wait_awake_;
  // The batches the drawing thread iterates itself, if any: one at a time
  // with workers, else up to most_batches_taken.
  const std::size_t drawing_batches_;
  std::vector<CellCentre> drawing_centres_;
  std::vector<kernels::EscapeCell> drawing_cells_;
  BatchWork drawing_work_;
  std::vector<CellBatch> ring_;
  WorkerTeam& workers_;

  // Each on a cache line of its own: the workers waiting awake read them all
  // the time, and a store into one must not take the others, or the
  // members above that the drawing thread reads for every cell, from all
  // the caches that hold them.
  // Tickets below this have been handed out; stored by the drawing thread only.
  alignas(cache_line) std::atomic<std::uint64_t> handed_out_{0};
  // Tickets below this have been taken by a worker.
  alignas(cache_line) std::atomic<std::uint64_t> claimed_{0};
  // The work is called off.
  alignas(cache_line) std::atomic<bool> stopping_{false};
  SleepingWorkers sleepers_;
  // The workers numbered so far, each as it first takes up the work.
  alignas(cache_line) std::atomic<std::size_t> next_worker_{0};
  // A worker waits awake for the next batch (at most one does).
  alignas(cache_line) std::atomic<bool> awake_worker_{false};
  // The batch the drawing thread sleeps on.
  alignas(cache_line) std::atomic<std::uint64_t> awaited_{no_ticket};

  // Only for the drawing thread's sleep, which has a deadline: the atomics
  // above carry the work.
  alignas(cache_line) SleepMutex sleep_mutex_;
  SleepCondition progress_;
};

}  // namespace mandel16
