#pragma once

#include "core/key.h"
#include "core/text.h"
#include "screen/display_pacing.h"
#include "screen/machine.h"

namespace mandel16 {

// Takes the oldest queued key without waiting: the empty text when none is
// queued, else its character code, or code 0 followed by the scan code for a
// key without a character. Inline, with the display pacer's countdown, because
// the scan polls after every iteration step: with an empty queue a poll costs
// a few instructions and no call.
inline Text poll_key(Machine& m) {
  if (m.pacer.count(1)) [[unlikely]]
    look_at_clock(m);
  if (m.keys.empty()) return {};
  const Key key = m.keys.front();
  m.keys.pop_front();
  if (key.code != 0) return Text(1, static_cast<char>(key.code));
  return Text{'\0', static_cast<char>(key.scan)};
}

// Takes the oldest queued key, waiting (with the screen shown) while the queue
// is empty. Closing the window meanwhile ends the program.
Key wait_for_key(Machine& m);

}  // namespace mandel16
