// mandel16: an interactive plotter of the Mandelbrot set on a 640 x 480,
// 16-colour screen. It takes no arguments and reads no files or settings:
// everything it needs is typed in its dialog.

#include <string>

#include "app/run_program.h"
#include "platform/sdl_platform.h"
#include "platform/terminal_output.h"
#include "render/window_icon.h"
#include "screen/machine.h"

int main() {
  // The exit status is 0 after every end, also when the failure report finds
  // no reader: that is said on standard error instead.
  mandel16::ignore_broken_pipes();
  mandel16::SdlPlatform platform(
      {.size = mandel16::window_icon_size,
       .indices = mandel16::icon_palette_indices(mandel16::window_icon_size)});
  mandel16::Machine machine(platform);
  std::string terminal;
  const int status = mandel16::run_program(machine, terminal);
  mandel16::write_to_terminal(terminal, "mandel16", "the failure report");
  return status;
}
