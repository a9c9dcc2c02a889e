// mandel16: an interactive plotter of the Mandelbrot set on a 640 x 480,
// 16-colour screen. It takes no arguments and reads no files or settings:
// everything it needs is typed in its dialog.

#include <iostream>

#include "app/run_program.h"
#include "platform/sdl_platform.h"
#include "render/window_icon.h"
#include "screen/machine.h"

int main() {
  mandel16::SdlPlatform platform({.size = mandel16::window_icon_size,
                                  .indices = mandel16::icon_palette_indices(mandel16::window_icon_size)});
  mandel16::Machine machine(platform);
  return mandel16::run_program(machine, std::cout);
}
