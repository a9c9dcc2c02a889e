#pragma once

#include "core/failure.h"
#include "core/key.h"
#include "core/platform.h"
#include "core/text.h"
#include "screen/display_pacing.h"
#include "screen/graphics_screen.h"
#include "screen/text_cursor.h"

namespace mandel16 {

// The whole state that the program's operations work on: the graphics screen,
// the text cursor, the key queue and the pending failure, plus the platform
// that shows the screen and delivers the keys. Tests build a fresh one.
struct Machine {
  explicit Machine(Platform& platform_) : platform(platform_) {}
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Platform& platform;
  GraphicsScreen screen;
  TextCursor cursor;
  // What has been written since the text cursor last moved to a row of its
  // own (locate, a line end): the line the platform hears next.
  Text line_written;
  KeyQueue keys;
  PendingFailure failure;
  DisplayPacer pacer;
};

}  // namespace mandel16
