#pragma once

// The kernels' test hook: one iteration step for many independent inputs, as
// each kernel forms it inside its loop, so that the tests can compare every
// kernel's arithmetic step by step. Not part of the kernels' interface.

#include <span>

#include "render/kernels/kernels.h"
#include "render/kernels/private/single_steps.h"

namespace mandel16::kernels {

// `outputs` has the size of `inputs`.
void compute_steps(Kernel kernel, StepMethod method, std::span<const StepInput> inputs,
                   std::span<StepOutput> outputs);

}  // namespace mandel16::kernels
