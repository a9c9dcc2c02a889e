// x86-64: the SSE2 kernel runs on every processor, the AVX2 one where the
// processor has AVX2 and FMA, the AVX-512 one where it has AVX-512F and DQ;
// the controls are the SSE unit's MXCSR and the x87 unit's control word, which
// long double arithmetic goes through.

#include <cstdint>
#include <xmmintrin.h>

#include "render/kernels/private/kernel_entries.h"
#include "render/kernels/private/x86_64_kernels.h"

namespace mandel16::kernels {

namespace {

bool always() { return true; }
bool has_avx2_and_fma() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
bool has_avx512() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"); }

constexpr KernelEntry kernels[] = {
    {Kernel::avx512, has_avx512, iterate_avx512, compute_steps_avx512},
    {Kernel::avx2, has_avx2_and_fma, iterate_avx2, compute_steps_avx2},
    {Kernel::sse2, always, iterate_sse2, compute_steps_sse2},
};

}  // namespace

std::span<const KernelEntry> architecture_kernels() { return kernels; }

bool architecture_controls_ready() {
  // MXCSR: flush-to-zero is bit 15, denormals-are-zero bit 6, the rounding
  // control bits 13-14. The x87 control word: precision control bits 8-9
  // (3 = 64-bit significand), rounding control bits 10-11.
  const unsigned mxcsr = _mm_getcsr();
  std::uint16_t x87_control = 0;
  asm volatile("fnstcw %0" : "=m"(x87_control));
  return (mxcsr & 0xE040u) == 0 && (x87_control & 0x0F00u) == 0x0300u;
}

}  // namespace mandel16::kernels
