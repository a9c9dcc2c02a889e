#pragma once

#include <string>

namespace mandel16 {

struct Machine;

// Runs the program to its end, gives the screen back, and adds the failure
// report, if any, to `terminal`: a line end, then the report line without one.
// Returns the exit status, which is 0 after every end.
int run_program(Machine& m, std::string& terminal);

}  // namespace mandel16
