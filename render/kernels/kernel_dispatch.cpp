// Which kernel runs where, and the floating-point environment they need.

#include <cfenv>
#include <cstdint>
#include <xmmintrin.h>

#include "render/kernels/private/cell_progress.h"
#include "render/kernels/kernels.h"
#include "render/kernels/private/kernel_entries.h"

namespace mandel16::kernels {

bool kernel_available(Kernel kernel) {
  switch (kernel) {
    case Kernel::reference:
    case Kernel::sse2:
      return true;
    case Kernel::avx2:
#ifdef MANDEL16_TEMP_WEB_KERNELS
      return false;
#else
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#endif
    case Kernel::avx512:
#ifdef MANDEL16_TEMP_WEB_KERNELS
      return false;
#else
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
#endif
  }
  return false;
}

Kernel fastest_kernel() {
  if (kernel_available(Kernel::avx512)) return Kernel::avx512;
  return kernel_available(Kernel::avx2) ? Kernel::avx2 : Kernel::sse2;
}

const char* kernel_name(Kernel kernel) {
  switch (kernel) {
    case Kernel::reference:
      return "reference";
    case Kernel::sse2:
      return "sse2";
    case Kernel::avx2:
      return "avx2";
    case Kernel::avx512:
      return "avx512";
  }
  return "?";
}

bool arithmetic_environment_ready() {
  // MXCSR: flush-to-zero is bit 15, denormals-are-zero bit 6, the rounding
  // control bits 13-14. The x87 control word: precision control bits 8-9
  // (3 = 64-bit significand), rounding control bits 10-11.
#ifdef MANDEL16_TEMP_WEB_KERNELS
  // WebAssembly rounds to nearest and keeps subnormals, always.
  return true;
#else
  const unsigned mxcsr = _mm_getcsr();
  std::uint16_t x87_control = 0;
  asm volatile("fnstcw %0" : "=m"(x87_control));
  return std::fegetround() == FE_TONEAREST && (mxcsr & 0xE040u) == 0 &&
         (x87_control & 0x0F00u) == 0x0300u;
#endif
}

void iterate_cells(Kernel kernel, std::span<EscapeCell> cells, const EscapeRun& run) {
  const RunLimits limits = run_limits(run);
  switch (kernel) {
    case Kernel::reference:
      iterate_reference(cells, limits);
      return;
    case Kernel::sse2:
      iterate_sse2(cells.data(), cells.size(), limits, run.method);
      return;
    case Kernel::avx2:
#ifndef MANDEL16_TEMP_WEB_KERNELS
      iterate_avx2(cells.data(), cells.size(), limits, run.method);
#endif
      return;
    case Kernel::avx512:
#ifndef MANDEL16_TEMP_WEB_KERNELS
      iterate_avx512(cells.data(), cells.size(), limits, run.method);
#endif
      return;
  }
}

}  // namespace mandel16::kernels
