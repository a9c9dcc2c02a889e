/*
 * Blocks for a key by handing the platform the pixels and the queue until one is queued.
 */
#include "screen/keyboard.h"

#include "screen/display_pacing.h"
#include "screen/machine.h"

namespace mandel16 {

Key wait_for_key(Machine& m) {
  while (m.keys.empty()) {
    if (!m.platform.wait_for_keys(m.screen.pixels, m.keys)) end_program();
  }
  const Key key = m.keys.front();
  m.keys.pop_front();
  return key;
}

}  // namespace mandel16
