#pragma once

#include <cstdint>

namespace mandel16 {

struct Machine;

// The pixels every picture is drawn in, left ... right by top ... bottom: the
// viewport that set_picture_viewport sets, inside its border.
struct PictureArea {
  std::int16_t left, top, right, bottom;
};
inline constexpr PictureArea picture_area{4, 4, 416, 416};

// Sets the picture's viewport on picture_area, with its border, as every
// picture's set-up does; the screen must be in graphics mode.
void set_picture_viewport(Machine& m);

// The whole life of the program: picture after picture, each from a fresh set-up,
// until the answer N, Esc during the scan, the window closed or a failure. It
// never returns; it ends by throwing ProgramEnd.
[[noreturn]] void run_picture_cycle(Machine& m);

}  // namespace mandel16
