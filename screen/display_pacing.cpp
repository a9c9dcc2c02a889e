/*
 * Shows the pixels and collects keys, at once or when the frame interval is over, restarting the
 * countdown either way.
 */
#include "screen/display_pacing.h"

#include "screen/machine.h"

namespace mandel16 {

void refresh_display(Machine& m) {
  // Stamped before the platform call, so time spent showing counts towards the next interval.
  m.pacer.last_refresh = std::chrono::steady_clock::now();
  m.pacer.countdown = DisplayPacer::units_between_clock_checks;
  if (!m.platform.refresh(m.screen.pixels, m.keys)) end_program();
}

void look_at_clock(Machine& m) {
  if (std::chrono::steady_clock::now() - m.pacer.last_refresh >= m.pacer.frame_interval) {
    refresh_display(m);
  } else {
    m.pacer.countdown = DisplayPacer::units_between_clock_checks;
  }
}

}  // namespace mandel16
