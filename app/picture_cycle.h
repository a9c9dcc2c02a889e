#pragma once

namespace mandel16 {

struct Machine;

// The whole life of the program: picture after picture, each from a fresh set-up,
// until the answer N, Esc during the scan, the window closed or a failure. It
// never returns; it ends by throwing ProgramEnd.
[[noreturn]] void run_picture_cycle(Machine& m);

}  // namespace mandel16
