#pragma once

// When the screen is shown while the program draws or polls: the pacer's
// countdown of work units, and the look at the clock when it runs out.

#include "screen/display_pacer.h"
#include "screen/machine.h"

namespace mandel16 {

// The end of a countdown: shows the screen if a frame interval has passed since
// it was last shown, and starts the next countdown.
void look_at_clock(Machine& m);

// Counts `units` of work done (a poll or a small drawing is one unit); now and
// then shows the screen and takes in window events. Closing the window ends the
// program here. True when it has looked at the clock: the screen may have been
// shown and keys may have come in. Inline, as it is called for every cell and
// every key poll.
inline bool pace_display(Machine& m, int units) {
  if (!m.pacer.count(units)) [[likely]] return false;
  look_at_clock(m);
  return true;
}

// Shows the screen and takes in window events at once.
void refresh_display(Machine& m);

}  // namespace mandel16
