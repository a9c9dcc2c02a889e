#include <algorithm>
#include <cmath>

#include "bench/peers/vector_escape_loop.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace mandel16 {

std::uint64_t plain_loop_limit(double NMAX) {
  // Far beyond any count a loop reaches, and within the lanes' signed counts.
  constexpr double most = 0x1p62;
  return NMAX > 1 ? static_cast<std::uint64_t>(std::min(std::ceil(NMAX), most)) - 1 : 0;
}

#if defined(__x86_64__)

namespace {

// Whether the processor and the operating system run the AVX-512 and the
// AVX2 loops: read from cpuid leaves 1 and 7 and XCR0 only, not by the
// compiler's detection, which reads many more at start and pays for each
// under a hypervisor, as the program does.
struct X86Features {
  bool avx2_and_fma = false, avx512 = false;
};

X86Features x86_features() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE)) return {};
  const bool fma = (ecx & bit_FMA) && (ecx & bit_AVX);
  unsigned low = 0, high = 0;
  asm("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  const bool ymm_saved = (low & 0x06) == 0x06, zmm_saved = (low & 0xe6) == 0xe6;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return {};
  return {.avx2_and_fma = ymm_saved && fma && (ebx & bit_AVX2),
          .avx512 = zmm_saved && (ebx & bit_AVX512F)};
}

}  // namespace

std::vector<NamedEscapeLoop> runnable_vector_escape_loops() {
  const X86Features features = x86_features();
  std::vector<NamedEscapeLoop> loops;
  if (features.avx512) loops.push_back({vector_escape_loop_avx512, "AVX-512"});
  if (features.avx2_and_fma) loops.push_back({vector_escape_loop_avx2, "AVX2"});
  loops.push_back({vector_escape_loop_portable, "portable"});
  return loops;
}

#else

std::vector<NamedEscapeLoop> runnable_vector_escape_loops() {
  return {{vector_escape_loop_portable, "portable"}};
}

#endif

}  // namespace mandel16
