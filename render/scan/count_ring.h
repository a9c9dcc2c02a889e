#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "render/scan/cell_centres.h"
#include "render/scan/cell_painting.h"
#include "render/kernels/kernels.h"
#include "render/scan/thread_sleep.h"
#include "render/scan/worker_team.h"

namespace mandel16 {

// What the drawing thread learns of one cell from the worker that iterates it,
// for every cell that it paints. Twenty bytes: the drawing thread reads these
// from the workers' caches, and stores into them only for a batch it
// iterates itself (then it is that batch's worker).
struct CellOutcome {
  // The cell's status for the batch of `ticket`: running until its worker has
  // ended the iteration in any way; I and, for a finished cell, placement are
  // valid once it has left running.
  kernels::CellStatus status(std::uint64_t ticket) const {
    const std::uint32_t t = tag.load(std::memory_order_acquire);
    return t >> 8 == ticket_bits(ticket) ? static_cast<kernels::CellStatus>(t & 0xff)
                                         : kernels::CellStatus::running;
  }
  // Whether the worker of the batch of `ticket` has published the cell's
  // progress: its steps so far, stored before.
  bool taken_up(std::uint64_t ticket) const {
    return tag.load(std::memory_order_acquire) >> 8 == ticket_bits(ticket);
  }
  // Stored by the worker once, as running, when it first publishes a cell
  // still running, and once more, last, when the iteration has ended.
  void set_status(std::uint64_t ticket, kernels::CellStatus status) {
    tag.store(ticket_bits(ticket) << 8 | static_cast<std::uint32_t>(status),
              std::memory_order_release);
  }

  float I = 1;
  CellPlacement placement;

 private:
  // The ticket of the batch the status belongs to, in its low 24 bits, and the
  // status. So the drawing thread need not reset a batch's outcomes, which the
  // workers have stored into, before it hands the batch out again: an outcome
  // tagged with another ticket is that of the cell that held the place in the
  // ring before, far fewer than 2^24 tickets ago.
  static std::uint32_t ticket_bits(std::uint64_t ticket) {
    return static_cast<std::uint32_t>(ticket & 0xffffff);
  }
  std::atomic<std::uint32_t> tag{0};
};

// True once a cell's count is known: finished, or failed. An endless cell never
// gets one.
inline bool counted(kernels::CellStatus status) {
  return status == kernels::CellStatus::finished || status == kernels::CellStatus::overflowed;
}

// Consecutive cells of one column, from `first_row` on, at X: one cell at Y,
// or `count` cells whose Y values are those of a column that the scan
// repeats, from `repeated_Y` on.
struct CellRun {
  double X = 0;
  double Y = 0;
  const double* repeated_Y = nullptr;
  std::size_t first_row = 0;
  std::size_t count = 1;
};

// A run of consecutive cells of the scan, filled by the drawing thread and
// iterated as one span by one worker. The cells are held as runs of the
// columns they lie in: a column that repeats the first takes a run or two of
// a batch, not a centre for every cell, so that handing cells out costs the
// drawing thread next to nothing. Large enough that the kernels' lanes are
// full for most of a batch: as its last cells finish, lanes stand idle. Cells
// that come one by one, as those of the first column do, each take a run, and
// a batch is full at 32 runs: room for a run for every cell would almost
// double the ring's memory (56 batches on 8 CPUs), which every picture's
// drawing thread allocates and touches afresh before the first count.
struct CellBatch {
  static constexpr std::size_t capacity = 128;
  static constexpr std::size_t run_capacity = 32;

  std::size_t size = 0;  // cells
  std::size_t run_count = 0;
  std::array<CellRun, run_capacity> runs;
  std::array<CellOutcome, capacity> outcomes;
  // What the drawing thread looks at only when keys are queued or a cell
  // has overflowed. The steps taken so far (the key polls the
  // one-cell-at-a-time scan has made at the cell by then), final once its
  // status has left running (steps_taken); the check point of a cell that
  // has overflowed, stored for such cells only.
  std::array<std::atomic<std::uint64_t>, capacity> steps;
  std::array<int, capacity> failure_sites;
  // Handed out and not yet let go by its worker.
  std::atomic<bool> out{false};

  // Whether every cell of this batch, of `ticket`, has finished with a
  // placement other than a fallback: then every outcome is final, and the
  // drawing thread may paint the cells one after the other with no look at
  // their statuses. One load a batch instead of one a cell.
  bool wholly_placed(std::uint64_t ticket) const {
    return wholly_placed_ticket.load(std::memory_order_acquire) == ticket;
  }
  // Stored by the batch's worker after every outcome, when it is so.
  void mark_wholly_placed(std::uint64_t ticket) {
    wholly_placed_ticket.store(ticket, std::memory_order_release);
  }
  // The ticket of the batch last so marked in this place of the ring; no
  // ticket at first. A full ticket: the mark needs no reset when the place
  // is handed out again.
  std::atomic<std::uint64_t> wholly_placed_ticket{UINT64_MAX};

  // Cells that may still be added, none once the runs are used up.
  std::size_t room() const { return run_count < run_capacity ? capacity - size : 0; }
  // Adds a cell; there must be room.
  void add(const CellCentre& centre);
  // Adds the first room() cells of a repeated column at X from `first_row` on,
  // or all of them if there are fewer; returns how many.
  std::size_t add(double X, std::size_t first_row, std::span<const double> repeated_Y);
  // Calls visit(centre) with the centre of every cell, in order.
  template <class Visit>
  void for_each_centre(Visit&& visit) const {
    for (std::size_t r = 0; r < run_count; ++r) {
      const CellRun& run = runs[r];
      for (std::size_t i = 0; i < run.count; ++i)
        visit(CellCentre{run.X, run.repeated_Y ? run.repeated_Y[i] : run.Y, run.first_row + i});
    }
  }
  // The centre of cell `index`.
  CellCentre centre(std::size_t index) const;
  // The steps that cell `index` of this batch, of `ticket`, has taken so
  // far, as last published: none before its worker first publishes them.
  std::uint64_t steps_taken(std::uint64_t ticket, std::size_t index) const {
    return outcomes[index].taken_up(ticket) ? steps[index].load(std::memory_order_relaxed) : 0;
  }
};

// The counts of one scan, worked out ahead of the painting by the scan's
// worker threads (and the drawing thread) with the fastest exact kernel, and
// where each counted cell is painted. Batches are numbered by tickets in scan order and live in a
// ring: the batch of ticket t takes the place of ticket t - ring_size once the
// drawing thread has painted that one and its worker has let go. Workers take
// the batches in the order they are handed out and publish each cell's
// progress as they go, so that the drawing thread can paint in scan order and
// take the keys of every cell's steps.
//
// No thread waits awake where the team and the drawing thread have fewer CPUs
// than threads: a thread that looks again and again could take the CPU that
// the one it waits for needs. Elsewhere a thread waits awake only briefly,
// and of the workers only one at a time. A worker that finds no batch sleeps
// until woken; the drawing thread, waiting for a count, iterates
// a batch that no worker has taken yet (so a pool without workers does all
// its counts on the drawing thread), and sleeps until the count comes or the
// deadline passes only when there is none. The drawing thread wakes a sleeping
// worker for a batch it hands out; a worker that takes a batch and finds more
// wakes the next sleeper. The
// destructor calls the work off and waits until every worker has come back
// from it, also while the program's end unwinds.
class CountRing : private SharedWork {
 public:
  using Clock = std::chrono::steady_clock;

  // A ring of at least two batches; the workers (there may be none) must
  // not be at other work. Each thread places its cells with a copy of `placer`.
  CountRing(WorkerTeam& workers, std::size_t ring_size, float NMAX,
                  const CellPlacer& placer);
  ~CountRing();
  CountRing(const CountRing&) = delete;
  CountRing& operator=(const CountRing&) = delete;

  std::size_t ring_size() const { return ring_.size(); }

  // The batches the drawing thread takes at once when it has no workers: the
  // lanes of the kernel stay full over this many batches but for the last
  // cells of the last (the whole set at N max 2000 takes a fifth less time on
  // one CPU than with four). Half a ring at most, which the drawing thread
  // fills anew while it paints the other half.
  static constexpr std::size_t batches_taken_alone = 16;
  // Tickets below this have been handed out.
  std::uint64_t handed_out() const { return handed_out_.load(std::memory_order_relaxed); }

  CellBatch& batch(std::uint64_t ticket) { return ring_[ticket % ring_.size()]; }

  // The batch of the next ticket, emptied, once its place in the ring is free:
  // the caller has painted the batch that held it before, and this waits (only
  // briefly) until its worker has let go.
  CellBatch& batch_to_fill();

  // Hands out the batch of the next ticket with its cells filled in.
  void hand_out();

  // Asks for the outcomes of batch `ticket` ahead of their painting.
  void prefetch_outcomes(std::uint64_t ticket);

  // Waits until the count of cell `index` of batch `ticket` is known or the
  // deadline has passed; true when it is known. The batches before `ticket`
  // must have been painted.
  bool wait_for_count(std::uint64_t ticket, std::size_t index, Clock::time_point deadline);

 private:
  static constexpr std::uint64_t no_ticket = UINT64_MAX;

  void work() override;
  // Takes the oldest batches not yet taken, at most `most` of them in a row,
  // the first of them `first`; returns how many (none when there is none).
  std::size_t claim(std::uint64_t& first, std::size_t most);
  // Wakes a sleeping worker, if there is one not yet woken; returns whether it did.
  bool wake_a_worker();
  // Waits until a batch is there to be taken; false when the work is called off.
  bool wait_for_batch();
  // The centres and iteration state of the cells of one batch.
  struct BatchCells {
    std::array<CellCentre, CellBatch::capacity> centres;
    std::array<kernels::EscapeCell, CellBatch::capacity> cells;
  };
  // What a thread needs for the batches it has taken: the cells' centres and
  // iteration state, which stay in that thread's cache, and its own copy of
  // the placer. A worker takes one batch at a time and keeps this and its
  // cells on its stack: it allocates nothing, since a thread's first
  // allocation sets up a heap of its own, a large mapping made while the
  // other threads fault pages in. The drawing thread keeps one here; without
  // workers it takes several batches in a row, which the kernel iterates as
  // one span: the lanes that the last cells of a batch leave idle take the
  // first of the next.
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
    std::array<std::size_t, batches_taken_alone + 1> starts;
    // Of each batch taken: no cell has yet settled otherwise than finished
    // and placed.
    std::array<bool, batches_taken_alone> wholly_placed;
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
  // with workers, else up to batches_taken_alone.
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
  static constexpr std::size_t cache_line = 64;
  // Tickets below this have been handed out; stored by the drawing thread only.
  alignas(cache_line) std::atomic<std::uint64_t> handed_out_{0};
  // Tickets below this have been taken by a worker.
  alignas(cache_line) std::atomic<std::uint64_t> claimed_{0};
  // The work is called off.
  alignas(cache_line) std::atomic<bool> stopping_{false};
  // Workers asleep on work_signal_, which changes when one is to wake.
  alignas(cache_line) std::atomic<unsigned> sleeping_workers_{0};
  alignas(cache_line) std::atomic<std::uint32_t> work_signal_{0};
  // Of these, the ones woken that have not yet come back from their sleep.
  std::atomic<unsigned> wakes_on_their_way_{0};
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
