#pragma once

// The entry points of the kernels behind iterate_cells and compute_steps. The
// vector kernels are compiled for their instruction sets: call them only where
// the processor has those.

#include <cstddef>
#include <span>

#include "render/kernels/private/cell_progress.h"
#include "render/kernels/kernels.h"
#include "render/kernels/private/single_steps.h"

namespace mandel16::kernels {

void iterate_reference(std::span<EscapeCell> cells, const RunLimits& limits);
void iterate_sse2(EscapeCell* cells, std::size_t count, const RunLimits& limits, StepMethod method);
void iterate_avx2(EscapeCell* cells, std::size_t count, const RunLimits& limits, StepMethod method);
void iterate_avx512(EscapeCell* cells, std::size_t count, const RunLimits& limits, StepMethod method);

void compute_steps_sse2(const StepInput* inputs, StepOutput* outputs, std::size_t count,
                        StepMethod method);
void compute_steps_avx2(const StepInput* inputs, StepOutput* outputs, std::size_t count,
                        StepMethod method);
void compute_steps_avx512(const StepInput* inputs, StepOutput* outputs, std::size_t count,
                          StepMethod method);

}  // namespace mandel16::kernels
