#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "core/page_region.h"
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
// publish each cell's progress as they go; a worker takes more as its cells
// settle, before its lanes run short of cells, and lets go of each batch as
// soon as its cells have all settled.
//
// No thread waits awake where the team and the drawing thread have fewer CPUs
// than threads: a thread that looks again and again could take the CPU that
// the one it waits for needs. Elsewhere a thread waits awake only briefly
// before it sleeps. A worker that finds no batch sleeps until woken; the
// drawing thread, waiting for a count, iterates batches that no worker has
// taken yet (so a ring without workers does all its counts on
// the drawing thread), and sleeps until the count comes or the deadline
// passes only when it holds none and there is none. The drawing thread wakes a sleeping worker
// for a batch it hands out; a worker that takes its share of the batches
// waiting and finds more wakes a sleeper for each.
class RingWork final : private SharedWork {
 public:
  using Clock = std::chrono::steady_clock;

  // The most batches a thread holds at once. The kernel iterates them as one
  // span, and its lanes stay full over them but for the last cells of the
  // last. The drawing thread alone takes half a ring at most, and fills
  // the ring anew as it paints.
  static constexpr std::size_t most_batches_taken = 16;

  // Sets the workers to the ring's work.
  RingWork(WorkerTeam& workers, std::size_t ring_size, float NMAX, const CellPlacing& placing);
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

  // Batches handed out that no thread has taken yet.
  std::uint64_t untaken() const { return handed_out() - claimed_.load(std::memory_order_relaxed); }
  // Takes the oldest batches not yet taken, the first of them `first`, in a
  // row: the share of one of `sharers` threads of those waiting, at least
  // one and at most `most`; returns how many (none when there is none).
  // Shares keep the batches spread over the threads while few wait, and
  // give each a long run when many do. The taker counts them and lets each
  // go (CellBatch::out) once every cell has settled.
  std::size_t claim(std::uint64_t& first, std::size_t most, std::size_t sharers);

 private:
  static constexpr std::uint64_t no_ticket = UINT64_MAX;

  void work() override;
  // Waits as worker `worker` until a batch is there to be taken; false when
  // the work is called off.
  bool wait_for_batch(std::size_t worker);
  // The centres and iteration state of the cells of the most batches taken.
  struct BatchCells {
    std::array<CellCentre, most_batches_taken * CellBatch::capacity> centres;
    std::array<kernels::EscapeCell, most_batches_taken * CellBatch::capacity> cells;
  };
  // A place for one batch among those a thread holds: its cells are those of
  // the thread's cells from the slot's index times a batch's capacity on.
  struct Slot {
    std::uint64_t ticket = no_ticket;  // the batch held, none for a free slot
    // No cell has yet settled otherwise than finished and placed.
    bool wholly_placed = true;
  };
  // What a thread needs for the batches it holds: the cells' centres and
  // iteration state, which stay in that thread's cache, and a placer of its
  // own. A worker makes this and its cells in a room of its own in the
  // ring's storage: it allocates nothing, since a thread's first allocation
  // sets up a heap of its own, a large mapping made while the other threads
  // fault pages in. The drawing thread keeps one here. The cells of every
  // batch held are iterated as one span, a batch's capacity to each slot
  // (the cells beyond a batch's own stand settled): the lanes that the last
  // cells of a batch leave idle take those of another, and a worker puts new
  // batches into the slots that settled batches leave, between two kernel
  // calls, so that its lanes stay full from one batch to the next.
  struct BatchWork {
    BatchWork(const CellPlacing& placing, std::span<CellPlacer::RememberedSpan> kept_rows,
              std::span<CellCentre> centres, std::span<kernels::EscapeCell> cells)
        : placer(placing, kept_rows),
          centres(centres),
          cells(cells),
          slot_count(std::min(most_batches_taken, cells.size() / CellBatch::capacity)) {}
    // Whether batch `ticket` is among those held.
    bool holds(std::uint64_t ticket) const {
      for (std::size_t k = 0; k < used; ++k)
        if (slots[k].ticket == ticket) return true;
      return false;
    }
    std::size_t free_slots() const { return slot_count - held; }

    CellPlacer placer;
    const std::span<CellCentre> centres;
    const std::span<kernels::EscapeCell> cells;
    const std::size_t slot_count;
    std::array<Slot, most_batches_taken> slots;
    std::size_t held = 0;  // batches held
    std::size_t used = 0;  // the slots up to the last one that holds a batch
  };
  // A worker's cells and what it needs for the batches it holds, each on
  // cache lines of its own.
  struct alignas(cache_line) WorkerCells {
    WorkerCells(const CellPlacing& placing, std::span<CellPlacer::RememberedSpan> kept_rows)
        : work(placing, kept_rows, cells.centres, cells.cells) {}
    BatchCells cells;
    BatchWork work;
  };
  // The ring's large arrays, in one region of pages made with the ring: the
  // batches and the drawing thread's cells and kept rows, made here as a
  // std::vector makes its elements, and a room for each worker's cells and
  // kept rows, which the worker makes as it takes up the work.
  class Storage {
   public:
    Storage(std::size_t ring_size, std::size_t drawing_cells, std::size_t workers,
            std::size_t kept_rows);

    std::span<CellBatch> ring() const { return ring_; }
    std::span<CellCentre> drawing_centres() const { return drawing_centres_; }
    std::span<kernels::EscapeCell> drawing_cells() const { return drawing_cells_; }
    std::span<CellPlacer::RememberedSpan> drawing_kept_rows() const { return drawing_kept_rows_; }
    // Makes the cells of worker `worker` (less than the workers), once.
    WorkerCells& make_worker_cells(std::size_t worker, const CellPlacing& placing) const;

   private:
    const std::size_t kept_rows_;
    // A worker's kept rows on cache lines of their own.
    const std::size_t kept_rows_bytes_;
    RegionLayout layout_{cache_line};
    const std::size_t ring_at_;
    const std::size_t drawing_centres_at_;
    const std::size_t drawing_cells_at_;
    const std::size_t drawing_kept_rows_at_;
    const std::size_t worker_cells_at_;
    const std::size_t worker_kept_rows_at_;
    const PageRegion region_;
    const std::span<CellBatch> ring_;
    const std::span<CellCentre> drawing_centres_;
    const std::span<kernels::EscapeCell> drawing_cells_;
    const std::span<CellPlacer::RememberedSpan> drawing_kept_rows_;
  };
  // Puts the `count` batches just taken, from `first` on, into free slots.
  void hold(std::uint64_t first, std::size_t count, BatchWork& work);
  // Takes the share of one of `sharers` threads of the batches waiting, as
  // many as fit into the free slots at most.
  void top_up(BatchWork& work, std::size_t sharers);
  // Advances the cells of the batches held by one kernel call of at most
  // `budget` steps a cell, publishes their progress and lets every batch go
  // whose cells have all settled, waking the drawing thread where it waits
  // for one of them; returns how many cells are still running.
  std::size_t advance(BatchWork& work, std::uint64_t budget);
  // Advances the cells of the batches held until every one has settled, the
  // work is called off (then every batch is let go) or the deadline has
  // passed.
  void iterate(BatchWork& work, Clock::time_point deadline);
  // Lets go of every batch held, settled or not.
  void let_go_of_all(BatchWork& work);
  // Copies the progress of the cells of the batch in slot `k` into their
  // outcomes, with the placement of each that has finished; returns whether
  // any cell has settled in this round and how many still run. Clears the
  // slot's wholly_placed when a cell settles otherwise than finished and
  // placed.
  struct Published {
    bool settled_any = false;
    std::size_t running = 0;
  };
  Published publish(std::size_t k, BatchWork& work);
  // Wakes the drawing thread if it sleeps on one of the batches held.
  void tell_drawing_thread(const BatchWork& work);
  // Sleeps until `ready` holds or the deadline has passed, as the batch
  // `ticket`; true when it holds.
  template <class Ready>
  bool drawing_thread_waits(std::uint64_t ticket, Clock::time_point deadline, Ready ready);

  const kernels::Kernel kernel_;
  const kernels::EscapeRun run_;
  const CellPlacing placing_;
  const bool may_wait_awake_;
  // The batches the drawing thread iterates at once at most.
  const std::size_t drawing_batches_;
  const Storage storage_;
  BatchWork drawing_work_;
  std::size_t drawing_running_ = 0;  // of drawing_work_'s cells, as its last kernel call left them
  const std::span<CellBatch> ring_;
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
  // The workers waiting awake for the next batch.
  alignas(cache_line) std::atomic<unsigned> awake_workers_{0};
  // The batch the drawing thread sleeps on.
  alignas(cache_line) std::atomic<std::uint64_t> awaited_{no_ticket};

  // Only for the drawing thread's sleep, which has a deadline: the atomics
  // above carry the work.
  alignas(cache_line) SleepMutex sleep_mutex_;
  SleepCondition progress_;
};

}  // namespace mandel16
