#pragma once

// The batches of the count ring: the cells that one worker iterates as one
// span, and what the drawing thread learns of each of them.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "render/kernels/kernels.h"
#include "render/scan/cell_centres.h"
#include "render/scan/cell_painting.h"

namespace mandel16 {

// True once a cell's count is known: finished, or failed. An endless cell never
// gets one.
inline bool counted(kernels::CellStatus status) {
  return status == kernels::CellStatus::finished || status == kernels::CellStatus::overflowed;
}

// What the drawing thread learns of one cell from the worker that iterates it,
// for every cell that it paints. Small: the drawing thread reads these from
// the workers' caches, and stores into them only for a batch it iterates
// itself (then it is that batch's worker).
struct CellOutcome {
  // The cell's status for the batch of `ticket`: running until its worker has
  // ended the iteration in any way; I and, for a finished cell, placement are
  // valid once it has left running.
  kernels::CellStatus status(std::uint64_t ticket) const { return published(ticket).status; }
  // Whether the worker of the batch of `ticket` has published the cell's
  // progress: its steps so far, stored before.
  bool taken_up(std::uint64_t ticket) const { return published(ticket).taken_up; }
  // Both at once, from one look at the tag.
  struct Published {
    bool taken_up;
    kernels::CellStatus status;
  };
  Published published(std::uint64_t ticket) const {
    const std::uint32_t t = tag.load(std::memory_order_acquire);
    const bool taken_up = t >> status_bits == ticket_bits(ticket);
    return {taken_up, taken_up ? static_cast<kernels::CellStatus>(t & status_mask)
                               : kernels::CellStatus::running};
  }
  // Stored by the worker once, as running, when it first publishes a cell
  // still running, and once more, last, when the iteration has ended.
  void set_status(std::uint64_t ticket, kernels::CellStatus status) {
    tag.store(ticket_bits(ticket) << status_bits | static_cast<std::uint32_t>(status),
              std::memory_order_release);
  }

  float I = 1;
  CellPlacement placement;

 private:
  // The tag holds the ticket of the batch the status belongs to, in its high
  // 24 bits, and the status. So the drawing thread need not reset a batch's
  // outcomes, which the workers have stored into, before it hands the batch
  // out again: an outcome tagged with another ticket is that of the cell that
  // held the place in the ring before, far fewer than 2^24 tickets ago.
  static constexpr unsigned status_bits = 8;
  static constexpr std::uint32_t status_mask = (1u << status_bits) - 1;
  static std::uint32_t ticket_bits(std::uint64_t ticket) {
    return static_cast<std::uint32_t>(ticket & 0xffffff);
  }
  std::atomic<std::uint32_t> tag{0};
};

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
// double the ring's memory, which every picture's drawing thread allocates
// and touches afresh before the first count.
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
  // Empties the batch for the cells of its next ticket.
  void clear() {
    size = 0;
    run_count = 0;
  }
  // Adds a cell; there must be room.
  void add(const CellCentre& centre);
  // Adds the first room() cells of a repeated column at X from `first_row` on,
  // or all of them if there are fewer; returns how many.
  std::size_t add(double X, std::size_t first_row, std::span<const double> repeated_Y);
  // Calls visit(centre) with the centre of every cell, in order.
  template <class Visit>
  void for_each_centre(Visit&& visit) const {
    // Each run copied: what visit stores may alias its members, which would
    // be loaded again for every cell.
    const std::size_t runs_used = run_count;
    for (std::size_t r = 0; r < runs_used; ++r) {
      const CellRun run = runs[r];
      for (std::size_t i = 0; i < run.count; ++i)
        visit(CellCentre{run.X, run.repeated_Y ? run.repeated_Y[i] : run.Y, run.first_row + i});
    }
  }
  // The progress of one cell as its counter has it.
  struct CellProgress {
    kernels::CellStatus status;
    float I;
    std::uint64_t steps;
    int failure_site;
  };
  // What publish() found of a cell.
  enum class Publication : std::uint8_t {
    already_settled,  // published as settled before: nothing stored
    running,
    placed,      // settled now, finished and placed
    not_placed,  // settled now otherwise: failed, endless, or a fallback placement
  };
  // Publishes the progress of cell `index` of this batch, of `ticket`, whose
  // centre is `centre`: its steps so far, for the key polls, and once its
  // iteration has ended its count and its placement by `placer`, or its
  // failure site. Only the batch's counter calls it while the batch is out.
  Publication publish(std::uint64_t ticket, std::size_t index, const CellCentre& centre,
                      const CellProgress& progress, CellPlacer& placer) {
    CellOutcome& outcome = outcomes[index];
    // One look at the tag for both tests: a cell runs for many kernel calls,
    // and is published after each.
    const CellOutcome::Published seen = outcome.published(ticket);
    if (seen.status != kernels::CellStatus::running) return Publication::already_settled;
    steps[index].store(progress.steps, std::memory_order_relaxed);
    if (progress.status == kernels::CellStatus::running) {
      // From now on its steps so far are there for the key polls.
      if (!seen.taken_up) outcome.set_status(ticket, kernels::CellStatus::running);
      return Publication::running;
    }
    outcome.I = progress.I;
    Publication published = Publication::not_placed;
    if (progress.status == kernels::CellStatus::finished) {
      placer.place(centre, progress.I, progress.steps, outcome.placement);
      if (outcome.placement.kind != CellPlacement::Kind::fallback) published = Publication::placed;
    } else if (progress.status == kernels::CellStatus::overflowed) {
      // Stored only where it is looked at: a cell's line less to take over.
      failure_sites[index] = progress.failure_site;
    }
    outcome.set_status(ticket, progress.status);
    return published;
  }
  // The centre of cell `index`.
  CellCentre centre(std::size_t index) const;
  // The steps that cell `index` of this batch, of `ticket`, has taken so
  // far, as last published: none before its worker first publishes them.
  std::uint64_t steps_taken(std::uint64_t ticket, std::size_t index) const {
    return outcomes[index].taken_up(ticket) ? steps[index].load(std::memory_order_relaxed) : 0;
  }
};

// Every place in the ring is allocated and touched afresh for each picture,
// and the drawing thread reads the outcomes from the workers' caches: a change
// in their size is a change in what every scan costs.
static_assert(sizeof(CellOutcome) == 20);
static_assert(sizeof(CellRun) <= 40);  // less where pointers and sizes are narrower
static_assert(sizeof(CellBatch) == 2 * sizeof(std::size_t) + sizeof(CellBatch::runs) +
                                       sizeof(CellBatch::outcomes) + sizeof(CellBatch::steps) +
                                       sizeof(CellBatch::failure_sites) +
                                       2 * sizeof(std::uint64_t));

// A cell whose count is known, as the count ring hands it to the drawing
// thread in scan order. Valid until the ring takes the next cell or is given
// another.
class CountedCell {
 public:
  CountedCell(const CellBatch& batch, std::size_t index, kernels::CellStatus status)
      : batch_(&batch), index_(index), status_(status) {}

  // The count; above NMAX for a cell inside the set.
  float I() const { return batch_->outcomes[index_].I; }
  // Where it is painted, worked out by the thread that counted it.
  const CellPlacement& placement() const { return batch_->outcomes[index_].placement; }
  CellCentre centre() const { return batch_->centre(index_); }
  // The steps its iteration took: the key polls the one-cell-at-a-time scan
  // makes at it.
  std::uint64_t steps() const { return batch_->steps[index_].load(std::memory_order_relaxed); }
  // Whether the step after those overflowed.
  bool overflowed() const { return status_ == kernels::CellStatus::overflowed; }
  // The check point at which an overflowed cell's failure is reported.
  int failure_site() const { return batch_->failure_sites[index_]; }

 private:
  const CellBatch* batch_;
  std::size_t index_;
  kernels::CellStatus status_;
};

}  // namespace mandel16
