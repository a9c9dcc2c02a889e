// Any other processor: no vector kernel (the portable one serves), and no
// controls beyond the C library's rounding mode.

#include "render/kernels/private/kernel_entries.h"

namespace mandel16::kernels {

std::span<const KernelEntry> architecture_kernels() { return {}; }

bool architecture_controls_ready() { return true; }

}  // namespace mandel16::kernels
