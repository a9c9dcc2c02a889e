#pragma once

#include <cstdint>
#include <vector>

#include "core/framebuffer.h"
#include "core/key.h"

namespace mandel16 {

// A window's icon: `size` pixels square, palette indices row by row from the
// top; none when empty.
struct WindowIcon {
  int size = 0;
  std::vector<std::uint8_t> indices;
};

// What the program needs of the machine it runs on: a display for the
// 640 x 480 indexed screen and a keyboard. The SDL window, the Windows
// window, the web page and the headless backend of the tests and tools
// implement it.
class Platform {
 public:
  virtual ~Platform() = default;

  // Enters the graphics screen; false when no display can show it.
  virtual bool open_screen() = 0;

  // Gives the display back in the state it had before open_screen.
  virtual void close_screen() = 0;

  // Shows the pixels and moves the key presses that have arrived into the queue.
  // Returns false when the user has asked to close the window.
  virtual bool refresh(const Framebuffer& pixels, KeyQueue& keys) = 0;

  // Shows the pixels, then waits without spinning until the queue holds a key.
  // Returns false when the user has asked to close the window.
  virtual bool wait_for_keys(const Framebuffer& pixels, KeyQueue& keys) = 0;
};

}  // namespace mandel16
