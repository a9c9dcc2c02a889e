/*
 * Runs the program on a platform that types scripted keys, and records whether it ended, ran out
 * of keys or was stopped by a limit.
 */
#include "tools/replay/scripted_program.h"

#include "app/run_program.h"

namespace mandel16 {

bool ScriptedProgram::WatchedPlatform::refresh(const Framebuffer& pixels, KeyQueue& keys) {
  const bool open = HeadlessPlatform::refresh(pixels, keys);
  // A RunStopped thrown here passes up through the program to run().
  if (watch_) watch_->look(pixels, RunWatch::Clock::now());
  return open;
}

ScriptedProgram::ScriptedProgram(KeyBatches batches, const RunLimits& limits)
    : platform_(std::move(batches), limits) {
  if (limits.look_budget) machine_.pacer.frame_interval = {};
}

void ScriptedProgram::run() {
  // Time limits count from here, not from construction.
  platform_.start_watch();
  try {
    run_program(machine_, terminal_);
    ended_ = true;
  } catch (const KeysExhausted&) {
    ended_ = false;
  } catch (const RunStopped& stop) {
    stopped_ = stop.what();
  }
}

}  // namespace mandel16
