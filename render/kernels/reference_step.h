#pragma once

// The iteration step in the x87 extended format: the arithmetic that every
// other kernel reproduces.

namespace mandel16::kernels {

struct ExtendedStep {
  float X2 = 0, Y2 = 0, R = 0;
  int failure_site = 0;  // the first store that overflowed; the values after it are left 0
};

ExtendedStep reference_step(float X1, float Y1, double X, double Y);

}  // namespace mandel16::kernels
