/*
 * Lends batches of cells from the ring to counters outside the program and writes their counts
 * back into the batches. hand_out() claims batches as a numbered run and sends their centres.
 * take_reports() matches each report to its run by that number, and publish() spreads the counts
 * over the run's batches, freeing the number at the final report. wait_for_count() drives both and
 * counts runs whose counter failed itself. The run table and the step averages have no lock, so
 * calls must stay on one thread.
 */
#include "render/scan/private/outside_counting.h"

#include <algorithm>

namespace mandel16 {
namespace {

// Each work costs the page's thread a message and a wake-up whatever its
// size, and the last works of a picture leave counters idle as they finish:
// a work is made about this many steps long, by the steps that the cells
// reported so far have taken, and no longer than a share of the picture
// that gives each counter this many works.
constexpr double steps_per_work = 1 << 21;
constexpr std::size_t works_per_counter = 2;

}  // namespace

OutsideCounting::OutsideCounting(OutsideCounters& counters, RingWork& work, float NMAX,
                                 const CellPlacing& placing, std::size_t picture_cells)
    : counters_(counters),
      work_(work),
      NMAX_(NMAX),
      picture_cells_(picture_cells),
      kept_rows_(placing.kept_rows()),
      placer_(placing, kept_rows_) {
  counters_.begin(NMAX);
}

OutsideCounting::~OutsideCounting() { counters_.end(); }

std::size_t OutsideCounting::run_batches() const {
  // With 4 counters, a picture of 64 full batches gives 64 / (2 * 4) = 8 batches a work; a tiny
  // picture still gives 1.
  const std::size_t share =
      std::clamp<std::size_t>(picture_cells_ /
                                  (CellBatch::capacity * works_per_counter * counters_.size()),
                              1, RingWork::most_batches_taken);
  if (cells_reported_ == 0) return share;
  // Batches averaging 2^19 steps give works of 2^21 / 2^19 = 4 batches, if the share allows. An
  // average of zero steps divides to infinity, which the clamp turns into the share.
  const double steps_per_batch =
      steps_reported_ / static_cast<double>(cells_reported_) * CellBatch::capacity;
  return static_cast<std::size_t>(
      std::clamp(steps_per_work / steps_per_batch, 1.0, static_cast<double>(share)));
}

void OutsideCounting::hand_out(bool any_run) {
  // Room means a counter at least, by which run_batches() divides.
  while (counters_.has_room()) {
    const std::size_t batches = run_batches();
    const std::uint64_t untaken = work_.untaken();
    if (untaken == 0 || (!any_run && untaken < batches)) return;
    std::uint64_t first = 0;
    // Whole runs, but for the last batches of a picture, shared out.
    const std::size_t taken = work_.claim(first, batches, any_run ? counters_.size() : 1);
    // The workers claim from the same ring, so the batches seen as untaken above may be gone by
    // now.
    if (taken == 0) return;
    std::uint32_t number = static_cast<std::uint32_t>(runs_.size());
    if (free_.empty()) {
      runs_.emplace_back();
    } else {
      number = free_.back();
      free_.pop_back();
    }
    // Bound only after the table has grown, since emplace_back may move the runs.
    Run& run = runs_[number];
    run = Run{.first = first, .batches = taken};
    run.wholly_placed.fill(true);
    centres_.clear();
    for (std::size_t k = 0; k < taken; ++k) {
      work_.batch(first + k).for_each_centre([&](const CellCentre& centre) {
        centres_.push_back(centre.X);
        centres_.push_back(centre.Y);
      });
    }
    run.cells = centres_.size() / 2;
    counters_.hand_out(number, centres_);
  }
}

OutsideCounting::Wait OutsideCounting::wait_for_count(std::uint64_t ticket, std::size_t index,
                                                      Clock::time_point deadline) {
  const CellOutcome& outcome = work_.batch(ticket).outcomes[index];
  const auto known = [&] { return counted(outcome.status(ticket)); };
  take_reports();
  if (known()) return Wait::known;
  // Short runs only for the batch awaited, such as the last of a picture.
  hand_out(false);
  // The oldest untaken batches go first, so this reaches the awaited batch unless another thread
  // has claimed it or no counter has room.
  if (!holds(ticket)) hand_out(true);
  if (!holds(ticket)) return Wait::not_held;
  if (!lost_.empty()) {
    count_lost_run();
  } else if (!take_reports()) {
    counters_.wait_for_report(deadline);
    take_reports();
  }
  // The counters that have reported their last may take more.
  hand_out(false);
  return known() ? Wait::known : Wait::unknown;
}

bool OutsideCounting::take_reports() {
  bool any = false;
  OutsideCounters::Report report;
  while (counters_.take_report(report)) {
    any = true;
    // A report counts only for a run still in use; once a run is lost, its counts come from
    // count_lost_run() alone.
    if (report.work >= runs_.size()) continue;
    Run& run = runs_[report.work];
    if (run.batches == 0 || run.lost) continue;
    // publish() indexes the counts by the cells of the batches, so a report of another length
    // cannot be used and its run is counted here.
    if (report.lost || report.cells.size() != run.cells) {
      run.lost = true;
      lost_.push_back(report.work);
    } else {
      publish(report.work, report.cells, report.final);
    }
  }
  return any;
}

void OutsideCounting::publish(std::uint32_t work, std::span<const OutsideCellCount> counts,
                              bool final) {
  Run& run = runs_[work];
  // The counts lie in the order hand_out() listed the centres: after a first batch of 10 cells,
  // cell 3 of the second is counts[13].
  std::size_t offset = 0;
  for (std::size_t k = 0; k < run.batches; ++k) {
    const std::uint64_t ticket = run.first + k;
    CellBatch& b = work_.batch(ticket);
    std::size_t i = 0;
    b.for_each_centre([&](const CellCentre& centre) {
      const OutsideCellCount& count = counts[offset + i];
      const CellBatch::CellProgress progress{.status =
                                                 static_cast<kernels::CellStatus>(count.status),
                                             .I = count.I,
                                             .steps = count.steps,
                                             .failure_site = count.failure_site};
      if (b.publish(ticket, i++, centre, progress, placer_) == CellBatch::Publication::not_placed)
        run.wholly_placed[k] = false;
    });
    offset += b.size;
  }
  if (!final) return;
  // Each cell adds at most 2^24 steps, so that a few very long cells do not swamp the average.
  for (const OutsideCellCount& count : counts)
    steps_reported_ += static_cast<double>(std::min<std::uint64_t>(count.steps, 1 << 24));
  cells_reported_ += counts.size();
  // The mark comes before the store to out, which lets the batch go: its place in the ring may
  // then be filled anew.
  for (std::size_t k = 0; k < run.batches; ++k) {
    CellBatch& b = work_.batch(run.first + k);
    if (run.wholly_placed[k]) b.mark_wholly_placed(run.first + k);
    b.out.store(false, std::memory_order_release);
  }
  run.batches = 0;
  free_.push_back(work);
}

void OutsideCounting::count_lost_run() {
  const std::uint32_t work = lost_.front();
  const Run& run = runs_[work];
  // The count outlives this call, so the centres are copied once and later calls only advance it.
  if (!lost_run_) {
    lost_run_.emplace(run.cells, NMAX_);
    const std::span<double> centres = lost_run_->centres();
    std::size_t filled = 0;
    for (std::size_t k = 0; k < run.batches; ++k) {
      work_.batch(run.first + k).for_each_centre([&](const CellCentre& centre) {
        centres[filled++] = centre.X;
        centres[filled++] = centre.Y;
      });
    }
  }
  const bool final = lost_run_->advance();
  publish(work, lost_run_->counts(), final);
  if (final) {
    lost_run_.reset();
    lost_.pop_front();
  }
}

bool OutsideCounting::holds(std::uint64_t ticket) const {
  return std::any_of(runs_.begin(), runs_.end(), [&](const Run& run) {
    // The first comparison keeps the unsigned difference from wrapping: a run of 4 from ticket 40
    // holds 40 to 43, not 39.
    return run.batches > 0 && ticket >= run.first && ticket - run.first < run.batches;
  });
}

}  // namespace mandel16
