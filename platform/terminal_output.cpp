#include "platform/terminal_output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace mandel16 {

void ignore_broken_pipes() {
  // Where there is no such signal (Windows), such a write fails anyway.
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

bool write_to_terminal(std::string_view text, std::string_view program, std::string_view what) {
  if (text.empty()) return true;
#ifdef _WIN32
  // The same bytes as elsewhere: line ends stay as they are.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  errno = 0;
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (written) return true;
  const int error = errno;
  std::fprintf(stderr, "%.*s: %.*s could not be written: %s\n", static_cast<int>(program.size()),
               program.data(), static_cast<int>(what.size()), what.data(),
               error != 0 ? std::strerror(error) : "unknown error");
  return false;
}

}  // namespace mandel16
