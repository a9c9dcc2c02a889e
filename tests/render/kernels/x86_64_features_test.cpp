// x86-64: the vector kernels are offered exactly where the compiler's own
// detection of the processor and the operating system finds their
// instructions usable.

#include <gtest/gtest.h>

#include "render/kernels/kernels.h"

namespace mandel16::kernels {
namespace {

TEST(ProcessorFeatures, VectorKernelsAreThoseTheCompilersDetectionAllows) {
  EXPECT_EQ(kernel_available(Kernel::avx2),
            __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));
  EXPECT_EQ(kernel_available(Kernel::avx512),
            __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"));
  EXPECT_TRUE(kernel_available(Kernel::sse2));
}

}  // namespace
}  // namespace mandel16::kernels
