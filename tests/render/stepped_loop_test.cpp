#include "render/stepped_loop.h"

#include <gtest/gtest.h>

#include "render/scan/cell_centres.h"

namespace mandel16 {
namespace {

// The direction of a stepped loop comes from the sign bit of its step, so a
// step of -0 counts downward. Such a loop never ends; one test is enough.
TEST(SteppedLoop, SignBitOfTheStepChoosesTheTest) {
  struct Case {
    double start, limit, step;
    bool runs;
  };
  const Case cases[] = {
      {0, 1, 0.0, true},   {1, 0, 0.0, false}, {1, 0, -0.0, true},
      {0, 1, -0.0, false}, {1, 1, -0.0, true},
  };
  for (const Case& c : cases) {
    PendingFailure failure;
    const SteppedLoop loop(failure, c.start, c.limit, c.step, scan_x_loop_sites);
    EXPECT_EQ(loop.runs(), c.runs) << c.start << " to " << c.limit << " step " << c.step;
  }
}

// 1 + (2^-53 + 2^-105) is just above the halfway point between 1 and the next
// 64-bit float; formed in extended precision it lands on the halfway point and
// rounds back to 1, so this step does not move the variable.
TEST(SteppedLoop, SumIsFormedInExtendedPrecisionThenStored) {
  PendingFailure failure;
  SteppedLoop loop(failure, 1, 2, 0x1p-53 + 0x1p-105, scan_x_loop_sites);
  loop.advance();
  EXPECT_EQ(loop.value(), 1.0);
}

}  // namespace
}  // namespace mandel16
