#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/outside_counters.h"

namespace mandel16 {

// The page's count workers (platform/web/counting.js): a worker per core the
// browser reports, each with its own instance of the kernels
// (mandel16_count.wasm), given its works and reporting back by the page's
// messages. None where the browser has no workers, and fewer as workers fail
// to load or stop; a failed worker's works are reported lost. The wait for a
// report hands the page's thread back to the browser, which delivers the
// workers' messages, until one comes or the deadline has passed.
class WebCounters : public OutsideCounters {
 public:
  std::size_t size() const override;
  void begin(float NMAX) override;
  void end() override;
  bool has_room() const override;
  void hand_out(std::uint32_t work, std::span<const double> centres) override;
  bool take_report(Report& report) override;
  void wait_for_report(Clock::time_point deadline) override;

 private:
  std::vector<OutsideCellCount> cells_;  // of the report taken last
};

}  // namespace mandel16
