#pragma once

#include "core/text.h"
#include "render/plot_parameters.h"

namespace mandel16 {

struct Machine;

// Asks for every field of the record at its fixed place right of the viewport,
// showing the two spans and the magnification as soon as they are known. Takes
// every typed value as it comes; a value that cannot be stored ends the program
// with the failure report at the check point after it.
void run_parameter_dialog(Machine& m, PlotParameters& p);

// The first character of an answer, upper-cased; the empty text stays empty.
Text normalise_answer(const Text& answer);

}  // namespace mandel16
