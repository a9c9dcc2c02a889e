#pragma once

#include <optional>
#include <string>

#include "platform/headless_platform.h"
#include "platform/key_script.h"
#include "screen/machine.h"
#include "tools/replay/run_watch.h"

namespace mandel16 {

// The whole program on the headless platform, typing its batches of keys.
class ScriptedProgram {
 public:
  // Without limits the run goes on for as long as the program does.
  explicit ScriptedProgram(KeyBatches batches, const RunLimits& limits = {});

  // Runs until the program ends, until it waits for a key the script lacks, or
  // until a limit stops it. Whichever comes, the screen is left as it stood at
  // that moment: giving the screen up leaves the pixels alone.
  void run();

  const Machine& machine() const { return machine_; }
  bool ended() const { return ended_; }
  // Why a limit stopped the run, while the program was neither ended nor
  // waiting for a key; nothing otherwise.
  const std::optional<std::string>& stopped() const { return stopped_; }
  // What the program wrote on its terminal: the failure report, if any.
  const std::string& terminal() const { return terminal_; }

 private:
  // The headless platform, with the run's limits looked at whenever the
  // program shows its screen.
  class WatchedPlatform : public HeadlessPlatform {
   public:
    WatchedPlatform(KeyBatches batches, const RunLimits& limits)
        : HeadlessPlatform(std::move(batches)), limits_(limits) {}
    void start_watch() { watch_.emplace(limits_, RunWatch::Clock::now()); }
    bool refresh(const Framebuffer& pixels, KeyQueue& keys) override;

   private:
    RunLimits limits_;
    std::optional<RunWatch> watch_;
  };

  WatchedPlatform platform_;
  Machine machine_{platform_};
  std::string terminal_;
  bool ended_ = false;
  std::optional<std::string> stopped_;
};

}  // namespace mandel16
