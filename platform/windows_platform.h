#pragma once

#include <memory>

#include "core/platform.h"

namespace mandel16 {

// The screen in a window of its own on Windows: the 640 x 480 pixels enlarged
// by a whole number (as large as fits, black bars around, pixels kept sharp),
// the keyboard of that window in code page 437. The window exists from
// open_screen to close_screen; Alt+Enter switches it to a borderless full
// screen and back, and Alt+F4 or its close button asks to close it.
class WindowsPlatform : public Platform {
 public:
  using Icon = WindowIcon;

  explicit WindowsPlatform(Icon icon);
  ~WindowsPlatform() override;

  bool open_screen() override;
  void close_screen() override;
  bool refresh(const Framebuffer& pixels, KeyQueue& keys) override;
  bool wait_for_keys(const Framebuffer& pixels, KeyQueue& keys) override;

 private:
  struct Window;

  Icon icon_;
  std::unique_ptr<Window> window_;
};

}  // namespace mandel16
