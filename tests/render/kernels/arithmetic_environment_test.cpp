// The kernels check the floating-point environment they rely on.

#include <gtest/gtest.h>

#include <cfenv>
#include <xmmintrin.h>

#include "render/kernels/kernels.h"

namespace mandel16::kernels {
namespace {

TEST(ArithmeticEnvironment, ReadyAsProgramsStart) { EXPECT_TRUE(arithmetic_environment_ready()); }

TEST(ArithmeticEnvironment, NotReadyWithAnotherRoundingOrFlushToZero) {
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  EXPECT_FALSE(arithmetic_environment_ready());
  std::fesetround(FE_TONEAREST);

  const unsigned mxcsr = _mm_getcsr();
  for (unsigned flag : {0x8000u /* flush to zero */, 0x0040u /* denormals are zero */}) {
    _mm_setcsr(mxcsr | flag);
    EXPECT_FALSE(arithmetic_environment_ready()) << std::hex << flag;
    _mm_setcsr(mxcsr);
  }
  EXPECT_TRUE(arithmetic_environment_ready());
}

}  // namespace
}  // namespace mandel16::kernels
