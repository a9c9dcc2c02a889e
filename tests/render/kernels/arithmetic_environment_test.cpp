// The kernels check the floating-point environment they rely on.

#include <gtest/gtest.h>

#include <cfenv>

#include "render/kernels/kernels.h"
#include "tests/render/kernels/floating_point_controls.h"

namespace mandel16::kernels {
namespace {

TEST(ArithmeticEnvironment, ReadyAsProgramsStart) { EXPECT_TRUE(arithmetic_environment_ready()); }

TEST(ArithmeticEnvironment, NotReadyWithAnotherRounding) {
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    // Nonzero means the mode was refused, and the check below would then see rounding to nearest.
    ASSERT_EQ(std::fesetround(mode), 0);
    EXPECT_FALSE(arithmetic_environment_ready()) << mode;
    // The mode outlives the test, so each pass restores it; EXPECT above, unlike ASSERT, still
    // gets here after a failure.
    std::fesetround(FE_TONEAREST);
  }
  EXPECT_TRUE(arithmetic_environment_ready());
}

TEST(ArithmeticEnvironment, NotReadyWithFlushToZero) {
  // With no bits listed, the loop is skipped and only the last check runs.
  for (const ControlBit& bit : breaking_control_bits())
    with_control_bit(bit, [&] { EXPECT_FALSE(arithmetic_environment_ready()) << bit.name; });
  EXPECT_TRUE(arithmetic_environment_ready());
}

}  // namespace
}  // namespace mandel16::kernels
