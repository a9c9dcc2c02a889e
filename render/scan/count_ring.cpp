#include "render/scan/count_ring.h"

#include "render/scan/private/outside_counting.h"
#include "render/scan/private/ring_work.h"

#include <algorithm>

namespace mandel16 {
namespace {

// Batches in the ring per worker: enough that, once the ring has room again,
// the quarter to be filled gives each worker a run of batches as its share
// (see RingWork::claim), and that batches waiting to be taken are there
// whenever a worker tops up: a worker that holds few batches leaves its
// kernel's lanes idle at the end of each call, while the last cells run out;
// without workers, twice what the drawing thread takes at once.
constexpr std::size_t batches_ahead_per_worker = 32;
// A counter outside holds two runs while the drawing thread paints a third.
constexpr std::size_t batches_ahead_per_outside_counter = 3 * RingWork::most_batches_taken;
// With few workers, no fewer: while the cell to be painted next takes long,
// the batches after it keep the workers' lanes and the drawing thread's busy
// until the ring is full.
constexpr std::size_t least_batches_ahead_with_workers = 128;

}  // namespace

std::size_t CountRing::size_for(const WorkerTeam& workers, const OutsideCounters* outside,
                                std::size_t picture_cells) {
  const std::size_t for_workers =
      workers.size() > 0
          ? std::max(batches_ahead_per_worker * workers.size(), least_batches_ahead_with_workers)
          : 0;
  const std::size_t batches =
      for_workers + (outside ? batches_ahead_per_outside_counter * outside->size() : 0);
  // A batch goes out once its runs are used up, if not before, and a run
  // holds a cell at least: every batch but a picture's last holds as many
  // cells as it has runs.
  const std::size_t batches_of_picture = std::max<std::size_t>(
      picture_cells / CellBatch::run_capacity + (picture_cells % CellBatch::run_capacity != 0), 1);
  return std::min(batches > 0 ? batches : 2 * RingWork::most_batches_taken, batches_of_picture);
}

CountRing::CountRing(WorkerTeam& workers, std::size_t ring_size, float NMAX,
                     const CellPlacing& placing)
    : CountRing(workers, ring_size, NMAX, placing, nullptr, 0) {}

CountRing::CountRing(WorkerTeam& workers, std::size_t ring_size, float NMAX,
                     const CellPlacing& placing, OutsideCounters* outside,
                     std::size_t picture_cells)
    : work_(std::make_unique<RingWork>(workers, ring_size, NMAX, placing)),
      outside_(outside ? std::make_unique<OutsideCounting>(*outside, *work_, NMAX, placing,
                                                           picture_cells)
                       : nullptr),
      taking_(&work_->batch(0)) {}

CountRing::~CountRing() = default;

bool CountRing::room_after_taking() {
  const std::uint64_t waiting = work_->handed_out() - taking_ticket_;
  if (waiting == work_->ring_size())
    making_room_ = true;
  else if (waiting <= work_->ring_size() - work_->ring_size() / 4)
    making_room_ = false;
  return !making_room_;
}

void CountRing::begin_filling() { filling_ = &work_->batch_to_fill(); }

void CountRing::hand_out() {
  work_->hand_out();
  filling_ = nullptr;
  // Whole runs, as they fill, keep the counters' lanes full.
  if (outside_) outside_->hand_out(false);
}

bool CountRing::has_next() const {
  return taking_ticket_ < work_->handed_out() || (filling_ && filling_->size > 0);
}

std::optional<CountedCell> CountRing::next_once_counted(Clock::time_point deadline) {
  // The next cell lies in the batch being filled: it goes out as it is.
  if (taking_ticket_ == work_->handed_out()) hand_out();
  // The wait may return early, having counted a batch of its own meanwhile.
  while (!wait_for_count(deadline))
    if (Clock::now() >= deadline) return std::nullopt;
  return take(taking_->outcomes[taking_index_].status(taking_ticket_));
}

bool CountRing::wait_for_count(Clock::time_point deadline) {
  if (outside_) {
    const OutsideCounting::Wait waited =
        outside_->wait_for_count(taking_ticket_, taking_index_, deadline);
    if (waited != OutsideCounting::Wait::not_held) return waited == OutsideCounting::Wait::known;
  }
  return work_->wait_for_count(taking_ticket_, taking_index_, deadline);
}

void CountRing::next_batch() {
  taking_index_ = 0;
  taking_ = &work_->batch(++taking_ticket_);
  // By the time this batch and the next are painted, the one after is
  // usually counted.
  if (taking_ticket_ + 2 < work_->handed_out()) work_->prefetch_outcomes(taking_ticket_ + 2);
}

}  // namespace mandel16
