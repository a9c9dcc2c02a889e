#pragma once

#include "core/platform.h"
#include "platform/scripted_keys.h"

namespace mandel16 {

// Thrown when the program waits for a key and the script has none left: the
// point at which a scripted run stops and its screen is read.
struct KeysExhausted {};

// A display without a window and a keyboard that types a script: batches of
// keys, the first queued when the program first looks at the keyboard, each
// later one only when the program waits for a key with an empty queue.
class HeadlessPlatform : public Platform {
 public:
  HeadlessPlatform() = default;
  explicit HeadlessPlatform(KeyBatches batches) : keys_(std::move(batches)) {}

  // Makes open_screen fail, as on a machine without a usable display.
  void make_display_unavailable() { display_available_ = false; }

  bool open_screen() override { return display_available_; }
  void close_screen() override {}
  bool refresh(const Framebuffer& pixels, KeyQueue& keys) override;
  bool wait_for_keys(const Framebuffer& pixels, KeyQueue& keys) override;

  int refreshes() const { return refreshes_; }

 private:
  ScriptedKeys keys_;
  bool display_available_ = true;
  int refreshes_ = 0;
};

}  // namespace mandel16
