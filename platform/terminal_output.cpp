/*
 * Writes text to standard output and reports a failure on standard error; with SIGPIPE ignored
 * beforehand, a closed pipe becomes such a failure instead of ending the process.
 */
#include "platform/terminal_output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace mandel16 {

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

bool write_to_terminal(std::string_view text, std::string_view program, std::string_view what) {
  if (text.empty()) return true;
  errno = 0;
  // The flush matters because fwrite may only fill the buffer.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (written) return true;
  const int error = errno;
  std::fprintf(stderr, "%.*s: %.*s could not be written: %s\n", static_cast<int>(program.size()), program.data(),
               static_cast<int>(what.size()), what.data(), error != 0 ? std::strerror(error) : "unknown error");
  return false;
}

}  // namespace mandel16
