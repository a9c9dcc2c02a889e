#pragma once

#include <cstdint>
#include <vector>

#include "core/framebuffer.h"
#include "core/key.h"
#include "core/outside_counters.h"
#include "core/text.h"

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
// implement it; the last three calls are hooks that only some of them need,
// and do nothing by default.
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

  // Hears the text the program writes, a line at a time, in code page 437:
  // each line once the program has finished writing it (a prompt with its
  // answer once Enter ends it), and each prompt as the program starts to wait
  // at it. For a display that also tells the screen to those who cannot see
  // it; the others ignore it.
  virtual void hear_line(const Text& /*line*/) {}

  // The `picture`-th picture of the run (from 1) is finished, and the program
  // is about to ask whether to draw another; it asks again after every answer
  // but Y and N. The platform may take the keys still queued back, and give
  // them again, in order and before any other, at the next wait_for_keys.
  virtual void asking_new_picture(int /*picture*/, KeyQueue& /*keys*/) {}

  // Counters outside the program's memory that the scan may hand cells to,
  // such as the page's workers; none by default, and none once every one has
  // failed.
  virtual OutsideCounters* outside_counters() { return nullptr; }
};

}  // namespace mandel16
