#include "platform/web_counters.h"

#include <emscripten.h>

#include <cmath>

// What follows, to the formatter's "on", is JavaScript in the compiler's
// macros, which the C++ formatter would break.
// clang-format off
// The page's count workers (platform/web/counting.js) as the program sees them.
EM_JS(int, page_counters, (), { return mandel16Counting.size(); });
EM_JS(void, page_begin_counts, (float NMAX), { mandel16Counting.begin(NMAX); });
EM_JS(void, page_end_counts, (), { mandel16Counting.end(); });
EM_JS(int, page_counter_has_room, (), { return mandel16Counting.hasRoom() ? 1 : 0; });
EM_JS(void, page_hand_out_cells, (std::uint32_t work, const double* centres, int doubles),
      { mandel16Counting.handOut(work, HEAPF64.subarray(centres >> 3, (centres >> 3) + doubles)); });
// The cells of the next report, or -1 when none has come; then the report,
// its work, whether it is the last and whether it is lost in `header` and its
// cells' bytes in `cells`.
EM_JS(int, page_report_cells, (), { return mandel16Counting.reportCells(); });
EM_JS(void, page_take_report, (std::uint32_t* header, void* cells),
      { mandel16Counting.takeReport(HEAPU32, header >> 2, HEAPU8, cells); });
// Returns once a report has come or `milliseconds` have passed.
EM_ASYNC_JS(void, page_wait_for_report, (double milliseconds),
            { await mandel16Counting.waitForReport(milliseconds); });
// clang-format on

namespace mandel16 {

std::size_t WebCounters::size() const { return static_cast<std::size_t>(page_counters()); }

void WebCounters::begin(float NMAX) { page_begin_counts(NMAX); }

void WebCounters::end() { page_end_counts(); }

bool WebCounters::has_room() const { return page_counter_has_room() != 0; }

void WebCounters::hand_out(std::uint32_t work, std::span<const double> centres) {
  page_hand_out_cells(work, centres.data(), static_cast<int>(centres.size()));
}

bool WebCounters::take_report(Report& report) {
  const int cells = page_report_cells();
  if (cells < 0) return false;
  cells_.resize(static_cast<std::size_t>(cells));
  std::uint32_t header[3] = {};
  page_take_report(header, cells_.data());
  report =
      Report{.work = header[0], .final = header[1] != 0, .lost = header[2] != 0, .cells = cells_};
  return true;
}

void WebCounters::wait_for_report(Clock::time_point deadline) {
  const double milliseconds =
      std::chrono::duration<double, std::milli>(deadline - Clock::now()).count();
  if (milliseconds > 0) page_wait_for_report(std::ceil(milliseconds));
}

}  // namespace mandel16
