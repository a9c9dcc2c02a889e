#pragma once

// One iteration step for many independent inputs, as each kernel forms it
// inside its loop: lets the tests compare every kernel's arithmetic step by
// step (see tests/render/kernels/single_steps.h).

#include <cstdint>
#include <span>

#include "render/kernels/kernels.h"

namespace mandel16::kernels {

struct StepInput {
  float X1 = 0, Y1 = 0;  // z
  double X = 0, Y = 0;   // the cell centre
};

struct StepOutput {
  float X2 = 0, Y2 = 0;
  float R = 0;             // NaN where the certified step settled the escape test without forming R
  bool escapes = false;    // 4 > R is false
  bool certified = false;  // the plain-double step proved its results (no fallback)
  int failure_site = 0;    // the step's first store that overflowed (X2, Y2, R in this order)
};

}  // namespace mandel16::kernels
