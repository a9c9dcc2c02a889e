#include "tools/replay/scripted_program.h"

#include "app/run_program.h"

namespace mandel16 {

ScriptedProgram::ScriptedProgram(KeyBatches batches) : platform_(std::move(batches)) {}

void ScriptedProgram::run() {
  try {
    run_program(machine_, terminal_);
    ended_ = true;
  } catch (const KeysExhausted&) {
    ended_ = false;
  }
}

}  // namespace mandel16
