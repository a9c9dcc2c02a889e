#pragma once

#include <string_view>

namespace mandel16 {

// What the programs write on the terminal they were started from: standard
// output, which may be a pipe whose reader has gone, a full disk or a closed
// descriptor. None of these ends the process; each is a write that fails.

// Lets a write to a pipe without a reader fail (EPIPE) instead of ending the
// process with SIGPIPE.
void ignore_broken_pipes();

// Writes `text` on standard output and flushes it. When that fails, says so on
// standard error, as "PROGRAM: WHAT could not be written: REASON", and
// returns false. Nothing to write is no failure.
bool write_to_terminal(std::string_view text, std::string_view program, std::string_view what);

}  // namespace mandel16
