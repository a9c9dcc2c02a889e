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

struct Machine;

// The end of a countdown: shows the screen if a frame interval has passed since
// it was last shown, and starts the next countdown.
void look_at_clock(Machine& m);

// Counts `units` of work done (a poll or a small drawing is one unit); now and
// then shows the screen and takes in window events. Closing the window ends the
// program here. Inline, as it is called for every cell and every key poll; a
// template over the machine only because the machine holds the pacer and this
// header comes before it.
template <class M>
void pace_display(M& m, int units) {
  if (m.pacer.count(units)) [[unlikely]] look_at_clock(m);
}

// Shows the screen and takes in window events at once.
void refresh_display(Machine& m);

}  // namespace mandel16
