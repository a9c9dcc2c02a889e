#pragma once

// The display's pacing: when the screen is shown and window events are taken
// in while the program draws or polls. The work done is counted in units (a
// key poll, a visited cell, a small drawing, and one more for every
// pixels_per_pacing_unit pixels a drawing sets); only when a countdown of
// them runs out does the pacer look at the clock, and it shows the screen
// once a frame interval has passed since it was last shown.

#include <chrono>

namespace mandel16 {

struct Machine;

// A drawing counts one unit, and one more for every so many pixels it sets.
inline constexpr int pixels_per_pacing_unit = 64;

// The pacer's state, held by the Machine.
struct DisplayPacer {
  static constexpr int units_between_clock_checks = 4096;
  static constexpr std::chrono::milliseconds default_frame_interval{16};

  int countdown = units_between_clock_checks;
  std::chrono::steady_clock::time_point last_refresh{};
  // The least time between two refreshes at the end of a countdown. Zero
  // shows the screen at every countdown's end: after so much work rather
  // than so much time, the same on every run.
  std::chrono::steady_clock::duration frame_interval = default_frame_interval;

  // Counts `units` of work; true when the countdown has run out and the clock
  // is due for a look (look_at_clock).
  bool count(int units) {
    countdown -= units;
    return countdown <= 0;
  }
};

// The end of a countdown: shows the screen if a frame interval has passed since
// it was last shown, and starts the next countdown.
void look_at_clock(Machine& m);

// Counts `units` of work done on the Machine `m`; now and then shows the
// screen and takes in window events. Closing the window ends the program
// here. True when it has looked at the clock: the screen may have been shown
// and keys may have come in. Inline, as it is called for every cell and every
// key poll; a template only so that this header, which the Machine's own
// includes for its pacer, needs no complete Machine.
template <class MachineState>
inline bool pace_display(MachineState& m, int units) {
  if (!m.pacer.count(units)) [[likely]]
    return false;
  look_at_clock(m);
  return true;
}

// Shows the screen and takes in window events at once.
void refresh_display(Machine& m);

}  // namespace mandel16
