#pragma once

// The vector kernel of aarch64, where every processor has NEON's two-double
// vectors.

#include <cstddef>

#include "render/kernels/private/kernel_entries.h"

namespace mandel16::kernels {

void iterate_neon(EscapeCell* cells, std::size_t count, const RunLimits& limits, StepMethod method);
void compute_steps_neon(const StepInput* inputs, StepOutput* outputs, std::size_t count,
                        StepMethod method);

}  // namespace mandel16::kernels
