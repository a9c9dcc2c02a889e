#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace mandel16 {

// What a counter outside the process's memory reports of one cell it
// iterates: the iteration's status as the kernels name it (running until it
// has ended in any way), the count, the steps taken so far and, for a cell
// that overflowed, the check point of its failure. Its bytes are copied as
// they are between the program and the counters, which are built by the same
// compiler.
struct OutsideCellCount {
  std::uint64_t steps = 0;
  float I = 1;
  std::int32_t failure_site = 0;
  std::uint32_t status = 0;
  std::uint32_t unused = 0;  // keeps the size a multiple of the steps' alignment, with no padding
};
static_assert(std::is_trivially_copyable_v<OutsideCellCount> && sizeof(OutsideCellCount) == 24);

// Counters of cells that run outside the process's memory and beside it, as
// the page's workers do: each is handed the centres of a run of cells to
// iterate and reports the cells' progress now and then, all of them each
// time, the last time once every cell has ended its iteration. Reports come
// in the order each counter sent them. The platform offers them where it has
// them (Platform::outside_counters).
class OutsideCounters {
 public:
  using Clock = std::chrono::steady_clock;

  // One report: `cells` in the order of the centres handed out, valid until
  // the next call. A lost work (its counter has failed) reports no cells: it
  // must be counted otherwise.
  struct Report {
    std::uint32_t work = 0;
    bool final = false;
    bool lost = false;
    std::span<const OutsideCellCount> cells;
  };

  virtual ~OutsideCounters() = default;

  // The counters that can take work now: none once every one has failed.
  virtual std::size_t size() const = 0;
  // Begins the counts of a scan with limit NMAX: the reports of works handed
  // out before are dropped from now on.
  virtual void begin(float NMAX) = 0;
  // Ends the counts of the scan begun last: its works are dropped, those
  // being counted too, and their reports from now on.
  virtual void end() = 0;
  // Whether a counter may take another work: not when each holds as many
  // as it may.
  virtual bool has_room() const = 0;
  // Hands out a run of cells, `centres` their X and Y in pairs, as work
  // `work`; has_room() must hold.
  virtual void hand_out(std::uint32_t work, std::span<const double> centres) = 0;
  // The next report of this scan, if one has come; nothing otherwise.
  virtual bool take_report(Report& report) = 0;
  // Waits, without spinning, until a report has come or the deadline has passed.
  virtual void wait_for_report(Clock::time_point deadline) = 0;
};

}  // namespace mandel16
