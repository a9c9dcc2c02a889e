#pragma once

#include <chrono>

namespace mandel16 {

// Decides, cheaply, when the visible image is refreshed and window events are
// taken in while the program draws or polls: a countdown of work units, and
// only when it runs out a look at the clock.
struct DisplayPacer {
  static constexpr int units_between_clock_checks = 4096;
  static constexpr std::chrono::milliseconds frame_interval{16};

  int countdown = units_between_clock_checks;
  std::chrono::steady_clock::time_point last_refresh{};

  // Counts `units` of work; true when the countdown has run out and the clock
  // is due for a look (look_at_clock).
  bool count(int units) {
    countdown -= units;
    return countdown <= 0;
  }
};

}  // namespace mandel16
