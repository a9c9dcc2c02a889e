/*
 * Turns the ProgramEnd thrown out of the picture cycle into an ordinary return.
 */
#include "app/run_program.h"

#include "app/picture_cycle.h"
#include "screen/graphics_screen.h"
#include "screen/machine.h"

namespace mandel16 {

int run_program(Machine& m, std::string& terminal) {
  try {
    run_picture_cycle(m);
  } catch (const ProgramEnd& end) {
    leave_graphics_mode(m);
    if (!end.report.empty()) terminal += '\n' + end.report;
  }
  // Reached only through the catch, as run_picture_cycle never returns.
  return 0;
}

}  // namespace mandel16
