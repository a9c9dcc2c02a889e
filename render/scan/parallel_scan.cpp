#include "render/scan/parallel_scan.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "core/failure.h"
#include "render/esc_key_poll.h"
#include "render/scan/cell_centres.h"
#include "render/scan/cell_painting.h"
#include "render/scan/count_ring.h"
#include "render/scan/sequential_scan.h"
#include "screen/display_pacing.h"

namespace mandel16 {
namespace {

using Clock = CountRing::Clock;

// About the cells of the picture, as typed: the outside counters' works are
// shares of it.
std::size_t picture_cells(const PlotParameters& p) {
  constexpr double most = 0x1p40;
  const double cells =
      std::fabs(static_cast<double>(p.ARES)) * std::fabs(static_cast<double>(p.BRES));
  return static_cast<std::size_t>(cells < most ? cells : most);
}

// The drawing thread's side: hands the cell centres to the count ring and
// paints the cells in scan order as their counts come in.
class OrderedPainter {
 public:
  OrderedPainter(Machine& m, const PlotParameters& p, double PA, double PB, WorkerTeam& workers,
                 OutsideCounters* outside)
      : m_(m),
        p_(p),
        PA_(PA),
        PB_(PB),
        ring_(workers, CountRing::size_for(workers, outside, picture_cells(p)), p.NMAX,
              CellPlacing(m.screen, p, PA, PB), outside, picture_cells(p)) {}

  // The next cell in scan order. The cells come cheaply: they fill the ring,
  // then the ring's oldest quarter goes to the screen.
  void add(const CellCentre& centre) {
    make_room();
    ring_.add(centre);
  }

  // The next cells in scan order, the rest of a repeated column.
  void add(const CellCentres::RepeatedCells& cells) {
    for (std::size_t taken = 0; taken < cells.Y.size();) {
      make_room();
      taken += ring_.add(cells.X, cells.first_row + taken, cells.Y.subspan(taken));
    }
  }

  // Paints every cell still to be painted.
  void finish() {
    ring_.flush();
    while (ring_.has_next()) paint_next_cells();
  }

 private:
  void make_room() {
    while (!ring_.has_room()) paint_next_cells();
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
    if (!m_.keys.empty() || !placements_hold(m_)) return false;
    return ring_.take_placed_cells([this](std::size_t count, auto placement_at) {
      return paint_placements(m_, count, placement_at);
    });
  }

  // Takes the keys of the next cell's steps as they are taken, waiting for the
  // cell's count with the display refreshed once a frame, then ends the
  // program as the cell's iteration would (Esc, an overflow) or paints it.
  void paint_next_cell() {
    std::uint64_t polls = 0;  // the cell's key polls so far
    for (;;) {
      const std::optional<CountedCell> cell = ring_.next(next_frame());
      take_keys(polls, [&] { return cell ? cell->steps() : ring_.steps_of_next(); });
      if (cell) {
        paint(*cell);
        return;
      }
      if (Clock::now() >= next_frame()) refresh_display(m_);
    }
  }

  void paint(const CountedCell& cell) {
    if (cell.overflowed()) {
      // The step after the polls taken failed: reported at its check point.
      note_failure(m_.failure, overflow);
      check_pending(m_.failure, cell.failure_site());
    }
    paint_placed_cell(
        m_, cell.placement(), [&] { return cell.centre(); }, PA_, PB_, cell.I(), p_);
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

  Clock::time_point next_frame() const { return m_.pacer.last_refresh + m_.pacer.frame_interval; }

  Machine& m_;
  const PlotParameters& p_;
  const double PA_;
  const double PB_;
  CountRing ring_;
};

}  // namespace

void scan_region_in_parallel(Machine& m, const PlotParameters& p, WorkerTeam& workers,
                             OutsideCounters* outside) {
  // With NMAX <= 1 no cell takes a step: there is nothing to count ahead.
  if (!(p.NMAX > 1)) {
    scan_region_sequentially(m, p);
    return;
  }
  CellCentres centres(m, p);
  OrderedPainter painter(m, p, centres.PA(), centres.PB(), workers, outside);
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
