#include "screen/keyboard.h"

#include "screen/display_pacer.h"
#include "screen/machine.h"

namespace mandel16 {

Text poll_key(Machine& m) {
  pace_display(m, 1);
  if (m.keys.empty()) return {};
  const Key key = m.keys.front();
  m.keys.pop_front();
  if (key.code != 0) return Text(1, static_cast<char>(key.code));
  return Text{'\0', static_cast<char>(key.scan)};
}

Key wait_for_key(Machine& m) {
  while (m.keys.empty()) {
    if (!m.platform.wait_for_keys(m.screen.pixels, m.keys)) end_program();
  }
  const Key key = m.keys.front();
  m.keys.pop_front();
  return key;
}

}  // namespace mandel16
