#pragma once

#include <sstream>
#include <string>

#include "platform/headless_platform.h"
#include "screen/machine.h"
#include "tools/replay/key_script.h"

namespace mandel16 {

// The whole program on the headless platform, typing its batches of keys.
class ScriptedProgram {
 public:
  explicit ScriptedProgram(KeyBatches batches);

  // Runs until the program ends, or until it waits for a key the script lacks.
  // Either way the screen is left as it stood at that moment: giving the
  // screen up leaves the pixels alone.
  void run();

  const Machine& machine() const { return machine_; }
  bool ended() const { return ended_; }
  // What the program wrote on its terminal: the failure report, if any.
  std::string terminal() const { return terminal_.str(); }

 private:
  HeadlessPlatform platform_;
  Machine machine_{platform_};
  std::ostringstream terminal_;
  bool ended_ = false;
};

}  // namespace mandel16
