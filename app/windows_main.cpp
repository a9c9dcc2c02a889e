// mandel16 on Windows: the plotter in a window of its own. It takes no
// arguments and reads no files or settings: everything it needs is typed in
// its dialog. The failure report goes where the terminal is: the standard
// output or console it was started with, else a message box once the window
// has closed.

#include <string>

#include "app/run_program.h"
#include "platform/windows_platform.h"
#include "platform/windows_terminal.h"
#include "render/window_icon.h"
#include "screen/machine.h"

int main() {
  mandel16::WindowsPlatform platform(
      {.size = mandel16::window_icon_size,
       .indices = mandel16::icon_palette_indices(mandel16::window_icon_size)});
  mandel16::Machine machine(platform);
  std::string terminal;
  const int status = mandel16::run_program(machine, terminal);
  mandel16::show_on_terminal(terminal, "mandel16", "the failure report");
  return status;
}
