#pragma once

#include <string_view>

namespace mandel16 {

// Shows what a window program of Windows has to tell its user where the
// terminal is: on the standard output it was given (a file or a pipe), else
// on the console it was started from, else, as for a program started from
// the desktop, in a message box. Returns false when it cannot be shown,
// saying so on standard error as write_to_terminal does.
bool show_on_terminal(std::string_view text, std::string_view program, std::string_view what);

}  // namespace mandel16
