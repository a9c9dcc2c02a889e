#include "render/scan/parallel_scan.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "render/scan/cell_centres.h"
#include "render/scan/cell_painting.h"
#include "render/scan/count_ring.h"
#include "render/scan/scan_key_poll.h"
#include "render/scan/sequential_scan.h"
#include "screen/display_pacing.h"
#include "core/failure.h"

namespace mandel16 {
namespace {

using kernels::CellStatus;
using Clock = CountRing::Clock;

// Batches in the ring per worker: enough counts ahead of the painting that the
// workers go on while the cell to be painted next takes long. Without workers,
// twice what the drawing thread takes at once.
constexpr std::size_t batches_ahead_per_worker = 8;

std::size_t ring_size_for(const WorkerTeam& workers) {
  return workers.size() > 0 ? batches_ahead_per_worker * workers.size()
                            : 2 * CountRing::batches_taken_alone;
}

// The drawing thread's side: hands the cell centres to the pool in batches and
// paints the cells in scan order as their counts come in.
class OrderedPainter {
 public:
  OrderedPainter(Machine& m, const PlotParameters& p, double PA, double PB, WorkerTeam& workers)
      : m_(m),
        p_(p),
        PA_(PA),
        PB_(PB),
        pool_(workers, ring_size_for(workers), p.NMAX,
              CellPlacer(m.screen, p, PA, PB)) {}

  // The next cell in scan order. The cells come cheaply: they fill the ring,
  // then the ring's older half goes to the screen. So the workers take runs of
  // batches, and the picture still grows in scan order, a few columns at a
  // time.
  void add(const CellCentre& centre) {
    batch_with_room().add(centre);
    hand_out_when_full();
  }

  // The next cells in scan order, the rest of a repeated column.
  void add(const CellCentres::RepeatedCells& cells) {
    for (std::size_t taken = 0; taken < cells.Y.size();) {
      taken += batch_with_room().add(cells.X, cells.first_row + taken, cells.Y.subspan(taken));
      hand_out_when_full();
    }
  }

  // Hands out the last, partly filled batch and paints every cell still to be painted.
  void finish() {
    if (filling_ && filling_->size > 0) pool_.hand_out();
    filling_ = nullptr;
    while (painting_ticket_ < pool_.handed_out()) paint_next_cells();
  }

 private:
  CellBatch& batch_with_room() {
    if (!filling_) {
      if (pool_.handed_out() - painting_ticket_ == pool_.ring_size()) {
        while (pool_.handed_out() - painting_ticket_ > pool_.ring_size() / 2) paint_next_cells();
      }
      filling_ = &pool_.batch_to_fill();
    }
    return *filling_;
  }

  void hand_out_when_full() {
    if (filling_->room() > 0) return;
    pool_.hand_out();
    filling_ = nullptr;
  }

  // Paints the next cell, or more: the rest of its batch at once where that
  // can be done as the cells would be painted one by one.
  void paint_next_cells() {
    if (!paint_rest_of_placed_batch()) paint_next_cell();
  }

  // Paints the cells of the batch from the next on in one run, without a look
  // at each cell's status and key polls, when all that the one-by-one painting
  // would do for them is paint their placements: every cell of the batch has
  // finished and is placed, no key is queued for their polls to take and
  // placements hold. Once the display pacer has looked at the clock, window
  // events may have brought keys in: the run stops after that cell. False,
  // with nothing painted, when the batch does not qualify.
  bool paint_rest_of_placed_batch() {
    const CellBatch& b = *painting_batch_;
    if (!m_.keys.empty() || !placements_hold(m_) || !b.wholly_placed(painting_ticket_))
      return false;
    // Held in locals: the pixel stores may alias any member.
    const std::size_t size = b.size;
    std::size_t index = painting_index_;
    for (bool looked_at_clock = false; index < size && !looked_at_clock; ++index)
      looked_at_clock = paint_placement(m_, b.outcomes[index].placement);
    painting_index_ = index;
    if (index == size) next_batch();
    return true;
  }

  // Takes the keys of the next cell's steps as they are taken, waiting for the
  // cell's count with the display refreshed once a frame, then ends the
  // program as the cell's iteration would (Esc, an overflow) or paints it.
  void paint_next_cell() {
    const CellBatch& b = *painting_batch_;
    const CellOutcome& outcome = b.outcomes[painting_index_];
    std::uint64_t polls = 0;  // the cell's key polls so far
    CellStatus status;
    for (;;) {
      status = outcome.status(painting_ticket_);
      // An endless cell would poll for ever: every key that arrives is taken.
      take_keys(polls, [&] {
        return status == CellStatus::endless ? UINT64_MAX
                                             : b.steps_taken(painting_ticket_, painting_index_);
      });
      if (counted(status)) break;
      if (!pool_.wait_for_count(painting_ticket_, painting_index_, next_frame()) &&
          Clock::now() >= next_frame())
        refresh_display(m_);
    }
    if (status == CellStatus::overflowed) {
      // The step after the polls taken failed: reported at its check point.
      note_failure(m_.failure, overflow);
      check_pending(m_.failure, b.failure_sites[painting_index_]);
    }
    paint_placed_cell(m_, outcome.placement, [&] { return b.centre(painting_index_); }, PA_, PB_,
                      outcome.I, p_);
    if (++painting_index_ == b.size) next_batch();
  }

  // Moves the painting on to the first cell of the next batch.
  void next_batch() {
    painting_index_ = 0;
    painting_batch_ = &pool_.batch(++painting_ticket_);
    // By the time this batch and the next are painted, the one after is
    // usually counted.
    if (painting_ticket_ + 2 < pool_.handed_out()) pool_.prefetch_outcomes(painting_ticket_ + 2);
  }

  // The polls of a cell that has taken steps() steps so far: one key each,
  // while keys are queued; Esc ends the program. The steps are looked up only
  // when a key is queued: they lie in a line of the worker's cache.
  template <class Steps>
  void take_keys(std::uint64_t& polls, Steps steps) {
    if (m_.keys.empty()) return;
    for (const std::uint64_t taken = steps(); polls < taken && !m_.keys.empty();) {
      ++polls;
      EscKeyPoll::poll(m_);
    }
  }

  Clock::time_point next_frame() const {
    return m_.pacer.last_refresh + m_.pacer.frame_interval;
  }

  Machine& m_;
  const PlotParameters& p_;
  const double PA_;
  const double PB_;
  CountRing pool_;
  CellBatch* filling_ = nullptr;       // the batch being filled, not yet handed out
  std::uint64_t painting_ticket_ = 0;  // the batch of the next cell to paint
  std::size_t painting_index_ = 0;     // and its place in the batch
  // The batch of painting_ticket_, looked up once a batch: finding a
  // ticket's place in the ring takes a division.
  const CellBatch* painting_batch_ = &pool_.batch(0);
};

}  // namespace

void scan_region_in_parallel(Machine& m, const PlotParameters& p, WorkerTeam& workers) {
  // With NMAX <= 1 no cell takes a step: there is nothing to count ahead.
  if (!(p.NMAX > 1)) {
    scan_region_sequentially(m, p);
    return;
  }
  CellCentres centres(m, p);
  OrderedPainter painter(m, p, centres.PA(), centres.PB(), workers);
  for (;;) {
    // A column that repeats the first goes out as a run or two of cells.
    if (const auto repeated = centres.repeated_cells()) {
      painter.add(*repeated);
      centres.take_repeated_cells();
      continue;
    }
    std::optional<CellCentre> centre;
    try {
      centre = centres.next();
    } catch (const ProgramEnd& end) {
      if (end.report.empty()) throw;  // the window was closed: that ends it at once
      // A failure of the loops comes after the cells visited before it, and
      // any of these may end the program first (a cell whose first step
      // overflows). The report has taken the pending failure with it.
      m.failure = PendingFailure{};
      painter.finish();
      throw;
    }
    if (!centre) break;
    painter.add(*centre);
  }
  painter.finish();
}

}  // namespace mandel16
