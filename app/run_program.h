#pragma once

#include <ostream>

namespace mandel16 {

struct Machine;

// Runs the program to its end, gives the screen back, and writes the failure
// report, if any, on `terminal`: a line end, then the report line without one.
// Returns the exit status, which is 0 after every end.
int run_program(Machine& m, std::ostream& terminal);

}  // namespace mandel16
