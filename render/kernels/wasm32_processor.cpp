// WebAssembly: the SSE2 kernel, compiled for WebAssembly's 128-bit SIMD, onto
// which the compiler maps SSE2's operations with the same results; the
// arithmetic always rounds to nearest and keeps subnormals, with no controls
// to look at.

#include "render/kernels/private/kernel_entries.h"
#include "render/kernels/private/x86_64_kernels.h"

namespace mandel16::kernels {

namespace {

bool always() { return true; }

constexpr KernelEntry kernels[] = {
    {Kernel::sse2, always, iterate_sse2, compute_steps_sse2},
};

}  // namespace

std::span<const KernelEntry> architecture_kernels() { return kernels; }

bool architecture_controls_ready() { return true; }

}  // namespace mandel16::kernels
