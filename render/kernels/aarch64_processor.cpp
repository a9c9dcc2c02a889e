// aarch64: every processor has NEON; the control is the FPCR register, whose
// rounding mode (bits 22-23), flush-to-zero (bit 24) and alternate handling of
// subnormals (bits 0-1, where the processor has them) must all be clear.

#include <cstdint>

#include "render/kernels/private/aarch64_kernels.h"
#include "render/kernels/private/kernel_entries.h"

namespace mandel16::kernels {

namespace {

bool always() { return true; }

constexpr KernelEntry kernels[] = {
    {Kernel::neon, always, iterate_neon, compute_steps_neon},
};

}  // namespace

std::span<const KernelEntry> architecture_kernels() { return kernels; }

bool architecture_controls_ready() {
  std::uint64_t fpcr = 0;
  asm volatile("mrs %0, fpcr" : "=r"(fpcr));
  return (fpcr & ((std::uint64_t{7} << 22) | 3u)) == 0;
}

}  // namespace mandel16::kernels
