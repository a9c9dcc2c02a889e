#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/platform.h"

namespace mandel16 {

struct PageKeyDown;

// The screen on a web page: the 640 x 480 pixels in the page's canvas
// (enlarged by the page by a whole number), the page's keyboard in code page
// 437, and below the canvas the terminal that shows the program's last words.
// The program runs on the page's one thread: while it waits or refreshes, it
// hands the thread back to the browser (through the compiler's asynchronous
// unwinding), which then draws the page and delivers the keys.
class WebPlatform : public Platform {
 public:
  WebPlatform();
  ~WebPlatform() override;
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  bool open_screen() override;
  void close_screen() override;
  bool refresh(const Framebuffer& pixels, KeyQueue& keys) override;
  bool wait_for_keys(const Framebuffer& pixels, KeyQueue& keys) override;
  // Puts the line in the page's transcript, which a screen reader reads out.
  void hear_line(const Text& line) override;

  // Shows what the program wrote on its terminal (a failure report, or
  // nothing) and the button that starts the program again; returns when that
  // button has been pressed.
  void end_and_wait_for_restart(std::string_view terminal);

  // Takes in a key-down of the page, the browser's or one the page makes for
  // its own keys: true when the page must not act on the key itself.
  bool take_key_down(const PageKeyDown& event);

 private:
  void show(const Framebuffer& pixels);
  void move_keys(KeyQueue& keys);

  std::vector<std::uint32_t> rgba_;  // the screen in the canvas's colours
  KeyQueue arrived_;                 // keys pressed since the program last looked
  bool open_ = false;
};

}  // namespace mandel16
