#pragma once

#include <memory>

#include "core/platform.h"

namespace mandel16 {

// The screen in a desktop window: the 640 x 480 pixels enlarged by a whole
// number (as large as fits, black bars around), the keyboard of that window
// in code page 437. The window exists from open_screen to close_screen.
class SdlPlatform : public Platform {
 public:
  using Icon = WindowIcon;

  SdlPlatform();
  explicit SdlPlatform(Icon icon);
  ~SdlPlatform() override;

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
