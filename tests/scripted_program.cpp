#include "tests/scripted_program.h"

#include "app/run_program.h"

namespace mandel16 {

std::vector<Key> typed(const std::string& text) {
  std::vector<Key> keys;
  for (unsigned char c : text) keys.push_back(Key{c, 0});
  return keys;
}

ScriptedProgram::ScriptedProgram(std::vector<std::vector<Key>> batches) : platform_(std::move(batches)) {}

void ScriptedProgram::run() {
  try {
    run_program(machine_, terminal_);
    ended_ = true;
  } catch (const KeysExhausted&) {
    ended_ = false;
  }
}

}  // namespace mandel16
