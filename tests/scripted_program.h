#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "platform/headless_platform.h"
#include "screen/machine.h"

namespace mandel16 {

// Key presses for a typed string: each byte is the character code, and "\r" is Enter.
std::vector<Key> typed(const std::string& text);

// The whole program on the headless platform, fed with batches of keys: the
// first batch is there from the start, each later one arrives only when the
// program waits for a key with an empty queue (so the scan's key poll cannot
// take keys meant for the next prompt).
class ScriptedProgram {
 public:
  explicit ScriptedProgram(std::vector<std::vector<Key>> batches);

  // Runs until the program ends, or until it waits for a key the script lacks.
  void run();

  const Machine& machine() const { return machine_; }
  bool ended() const { return ended_; }
  const std::string terminal() const { return terminal_.str(); }

 private:
  HeadlessPlatform platform_;
  Machine machine_{platform_};
  std::ostringstream terminal_;
  bool ended_ = false;
};

}  // namespace mandel16
