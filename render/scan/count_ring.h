#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "core/outside_counters.h"
#include "render/kernels/kernels.h"
#include "render/scan/cell_batch.h"
#include "render/scan/cell_centres.h"
#include "render/scan/cell_painting.h"
#include "render/scan/worker_team.h"

namespace mandel16 {

class RingWork;
class OutsideCounting;

// The counts of one scan, worked out ahead of the painting by the scan's
// worker threads (and the drawing thread) with the fastest exact kernel, and
// where each counted cell is painted. The drawing thread adds the cells in
// scan order and takes them back in the same order with their counts; the
// cells go out to the workers in batches, and the workers publish each
// cell's progress as they go, so that the drawing thread can take the keys
// of every cell's steps. Where the platform has counters outside the
// program's memory, the drawing thread hands them runs of batches too, and
// publishes their reports as they come. Only the drawing thread calls the ring; the
// destructor calls the work off and waits until every worker has come back
// from it, also while the program's end unwinds.
class CountRing {
 public:
  using Clock = std::chrono::steady_clock;

  // The batches in a ring for `workers` and the `outside` counters (if any):
  // enough counts ahead of the painting that they go on while the cell to be
  // painted next takes long, but no more than a picture of about
  // `picture_cells` cells fills, and at least one.
  static std::size_t size_for(const WorkerTeam& workers, const OutsideCounters* outside = nullptr,
                              std::size_t picture_cells = SIZE_MAX);

  // A ring of `ring_size` batches, at least one; the workers (there may be
  // none) must not be at other work. Each thread places its cells with a
  // placer of its own, as `placing` has them.
  CountRing(WorkerTeam& workers, std::size_t ring_size, float NMAX, const CellPlacing& placing);
  // The same with the `outside` counters, which must have a counter and
  // outlive the ring, for a picture of about `picture_cells` cells.
  CountRing(WorkerTeam& workers, std::size_t ring_size, float NMAX, const CellPlacing& placing,
            OutsideCounters* outside, std::size_t picture_cells);
  ~CountRing();
  CountRing(const CountRing&) = delete;
  CountRing& operator=(const CountRing&) = delete;

  // Whether a cell may be added: not from the moment the ring is full of
  // cells not yet taken until a quarter of them have been taken, so that the
  // workers find runs of batches, the cells after one that takes long keep
  // coming, and the picture still grows in scan order, a few columns at a
  // time.
  bool has_room() { return filling_ || room_after_taking(); }
  // Adds the next cell in scan order; has_room() must hold.
  void add(const CellCentre& centre) {
    CellBatch& b = filling();
    b.add(centre);
    if (b.room() == 0) hand_out();
  }
  // Adds the next cells in scan order, of a column that repeats the first: at
  // X from `first_row` on with the Y values `repeated_Y`, which must outlive
  // the ring. Adds as many as the batch being filled takes, at least one;
  // returns how many. has_room() must hold.
  std::size_t add(double X, std::size_t first_row, std::span<const double> repeated_Y) {
    CellBatch& b = filling();
    const std::size_t added = b.add(X, first_row, repeated_Y);
    if (b.room() == 0) hand_out();
    return added;
  }

  // Sends the cells added so far out to be counted now, rather than once the
  // batch being filled is full or its first cell is to be taken: for the
  // last cells, or those before a pause. Adding may go on after.
  void flush() {
    if (filling_ && filling_->size > 0) hand_out();
  }

  // Whether cells have been added that have not yet been taken.
  bool has_next() const;
  // Takes the next cell in scan order once its count is known; none, with
  // nothing taken, when it is not known by the deadline. Meanwhile this
  // thread counts cells that no worker has taken. has_next() must hold.
  std::optional<CountedCell> next(Clock::time_point deadline) {
    const kernels::CellStatus status = taking_->outcomes[taking_index_].status(taking_ticket_);
    if (!counted(status)) [[unlikely]]
      return next_once_counted(deadline);
    return take(status);
  }
  // The steps the next cell's iteration has taken so far, as last published:
  // none before its worker first publishes them, and no end to them once the
  // cell is seen to be endless. has_next() must hold.
  std::uint64_t steps_of_next() const {
    if (taking_->outcomes[taking_index_].status(taking_ticket_) == kernels::CellStatus::endless)
      return UINT64_MAX;
    return taking_->steps_taken(taking_ticket_, taking_index_);
  }
  // When every cell of the next cell's batch has finished with a placement
  // other than a fallback, calls paint(count, placement_at) for the cells from
  // the next on to the end of the batch, placement_at(i) the placement of the
  // i-th of them, takes as many as it returns it has painted (at least one),
  // and returns true; else takes nothing and returns false.
  template <class Paint>
  bool take_placed_cells(Paint paint) {
    const CellBatch& b = *taking_;
    if (!b.wholly_placed(taking_ticket_)) return false;
    const CellOutcome* const outcomes = &b.outcomes[taking_index_];
    // Held in a local: what paint stores may alias any member.
    const std::size_t size = b.size;
    taking_index_ += paint(size - taking_index_, [outcomes](std::size_t i) -> const CellPlacement& {
      return outcomes[i].placement;
    });
    if (taking_index_ == size) next_batch();
    return true;
  }

 private:
  CellBatch& filling() {
    if (!filling_) [[unlikely]]
      begin_filling();
    return *filling_;
  }
  bool room_after_taking();
  void begin_filling();
  void hand_out();
  std::optional<CountedCell> next_once_counted(Clock::time_point deadline);
  // Waits for the next cell's count, as RingWork::wait_for_count does, with
  // the counters outside where they hold its batch.
  bool wait_for_count(Clock::time_point deadline);
  CountedCell take(kernels::CellStatus status) {
    const CountedCell cell(*taking_, taking_index_, status);
    if (++taking_index_ == taking_->size) next_batch();
    return cell;
  }
  // Moves the taking on to the first cell of the next batch.
  void next_batch();

  const std::unique_ptr<RingWork> work_;
  // Destroyed before the work it hands out.
  const std::unique_ptr<OutsideCounting> outside_;
  CellBatch* filling_ = nullptr;     // the batch being filled, not yet handed out
  bool making_room_ = false;         // has_room() is false until a quarter of the ring is taken
  std::uint64_t taking_ticket_ = 0;  // the batch of the next cell to take
  std::size_t taking_index_ = 0;     // and its place in the batch
  // The batch of taking_ticket_, looked up once a batch: finding a ticket's
  // place in the ring takes a division.
  const CellBatch* taking_;
};

}  // namespace mandel16
