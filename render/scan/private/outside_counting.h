#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "core/outside_counters.h"
#include "render/scan/cell_painting.h"
#include "render/scan/private/ring_work.h"
#include "render/scan/run_count.h"

namespace mandel16 {

// The count ring's batches counted outside the program's memory: the drawing
// thread hands runs of the batches waiting to the counters, takes their
// reports in and publishes them into the batches' outcomes as a worker would
// (placements, fallbacks, failure sites, endless cells, and the steps so far
// for the key polls). The counters' reports are the only way their progress
// comes in, so the drawing thread takes them whenever it waits for a count
// and sleeps until one comes, never beyond its deadline. A run whose counter
// fails is counted here instead, a kernel call per wait. Each ring begins a
// scan of its own on the counters and ends it, at its end or the program's:
// the counters drop the works and reports of any other.
class OutsideCounting {
 public:
  using Clock = std::chrono::steady_clock;

  // Begins a scan on `counters`, which must have one at least, for the
  // batches of `work` with the limit NMAX, placing cells as `placing` has
  // them; the picture has about `picture_cells` cells.
  OutsideCounting(OutsideCounters& counters, RingWork& work, float NMAX, const CellPlacing& placing,
                  std::size_t picture_cells);
  // Ends the scan on the counters: what they still hold is dropped.
  ~OutsideCounting();
  OutsideCounting(const OutsideCounting&) = delete;
  OutsideCounting& operator=(const OutsideCounting&) = delete;

  // Hands runs of the batches waiting to the counters that have room: only
  // whole runs of the most batches a counter takes unless `any_run`.
  void hand_out(bool any_run);

  // How a wait for a count ended.
  enum class Wait { known, unknown, not_held };
  // Waits, as RingWork::wait_for_count does, until the count of cell `index`
  // of batch `ticket` is known or the deadline has passed; not_held, having
  // waited for nothing, when the batch is not with the counters. The batches
  // before `ticket` must have been taken.
  Wait wait_for_count(std::uint64_t ticket, std::size_t index, Clock::time_point deadline);

 private:
  // Batches handed to a counter as one work, from `first` on.
  struct Run {
    std::uint64_t first = 0;
    std::size_t batches = 0;  // none for a free place
    std::size_t cells = 0;
    bool lost = false;  // its counter has failed: counted here
    // Of each batch: no cell has yet settled otherwise than finished and placed.
    std::array<bool, RingWork::most_batches_taken> wholly_placed{};
  };

  // The batches of the next work.
  std::size_t run_batches() const;
  // Publishes the reports that have come; true when any has.
  bool take_reports();
  // Publishes the cells' progress into the outcomes of run `work`'s batches,
  // and lets the batches go once every cell has settled.
  void publish(std::uint32_t work, std::span<const OutsideCellCount> counts, bool final);
  // Advances the oldest run whose counter failed by one kernel call here.
  void count_lost_run();
  bool holds(std::uint64_t ticket) const;

  OutsideCounters& counters_;
  RingWork& work_;
  const float NMAX_;
  const std::size_t picture_cells_;
  std::vector<CellPlacer::RememberedSpan> kept_rows_;
  CellPlacer placer_;
  std::vector<Run> runs_;             // by work number
  std::vector<std::uint32_t> free_;   // work numbers not in use
  std::vector<double> centres_;       // of the run being handed out
  std::deque<std::uint32_t> lost_;    // runs to be counted here, the oldest first
  std::optional<RunCount> lost_run_;  // the count of the first of them, once begun
  // The steps that the cells of the works ended so far have taken.
  double steps_reported_ = 0;
  std::size_t cells_reported_ = 0;
};

}  // namespace mandel16
