// x86-64: the SSE2 kernel runs on every processor, the AVX2 one where the
// processor has AVX2 and FMA, the AVX-512 one where it has AVX-512F and DQ;
// the controls are the SSE unit's MXCSR and the x87 unit's control word, which
// long double arithmetic goes through.

#include <xmmintrin.h>
#include <cstdint>

// The GNU C library has asked the processor as the program started, and
// tells its answers; elsewhere the program asks it itself.
#if defined(__GLIBC__) && __has_include(<sys/platform/x86.h>)
// The header is written in C: its _Bool, which GCC takes in C++ too, is bool
// to other compilers.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define MANDEL16_FEATURES_FROM_C_LIBRARY 1
#else
#include <cpuid.h>
#endif

#include "render/kernels/private/kernel_entries.h"
#include "render/kernels/private/x86_64_kernels.h"

namespace mandel16::kernels {

namespace {

// Which vector kernels the processor runs, and the operating system with it:
// it must save the vector registers' upper parts on a switch (XCR0). Under a
// hypervisor each cpuid traps to it: the C library's answers cost none, and
// where they cannot be had the three leaves that tell are read once (the
// compiler's own detection reads a dozen at every program start).
struct VectorFeatures {
  bool avx2_and_fma = false;
  bool avx512 = false;
};

VectorFeatures read_vector_features() {
#ifdef MANDEL16_FEATURES_FROM_C_LIBRARY
  // Active: the processor has it and the operating system saves its state.
  return {.avx2_and_fma = CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(FMA),
          .avx512 = CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512DQ)};
#else
  unsigned highest_leaf = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(0, highest_leaf, ebx, ecx, edx);
  if (highest_leaf < 7) return {};
  unsigned eax = 0;
  __cpuid(1, eax, ebx, ecx, edx);
  if (!(ecx & bit_OSXSAVE) || !(ecx & bit_AVX)) return {};
  const bool fma = ecx & bit_FMA;
  unsigned xcr0 = 0, xcr0_high = 0;
  asm("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
  constexpr unsigned sse_and_avx_state = 0x06, avx512_state = 0xe0;
  if ((xcr0 & sse_and_avx_state) != sse_and_avx_state) return {};
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return {.avx2_and_fma = (ebx & bit_AVX2) && fma,
          .avx512 =
              (ebx & bit_AVX512F) && (ebx & bit_AVX512DQ) && (xcr0 & avx512_state) == avx512_state};
#endif
}

const VectorFeatures& vector_features() {
  static const VectorFeatures features = read_vector_features();
  return features;
}

bool always() { return true; }
bool has_avx2_and_fma() { return vector_features().avx2_and_fma; }
bool has_avx512() { return vector_features().avx512; }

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
