/*
 * Declares two entries for each of three instruction sets: one advances an array of cells in place
 * under the run limits, the other takes one step per input so that the arithmetic can be compared.
 * StepMethod chooses between certified double arithmetic and the emulated extended step.
 */
#pragma once

// The vector kernels of x86-64 (see x86_64_processor.cpp for when each runs).

#include <cstddef>

#include "render/kernels/private/kernel_entries.h"

namespace mandel16::kernels {

void iterate_sse2(EscapeCell* cells, std::size_t count, const RunLimits& limits, StepMethod method);
void iterate_avx2(EscapeCell* cells, std::size_t count, const RunLimits& limits, StepMethod method);
void iterate_avx512(EscapeCell* cells, std::size_t count, const RunLimits& limits,
                    StepMethod method);

void compute_steps_sse2(const StepInput* inputs, StepOutput* outputs, std::size_t count,
                        StepMethod method);
void compute_steps_avx2(const StepInput* inputs, StepOutput* outputs, std::size_t count,
                        StepMethod method);
void compute_steps_avx512(const StepInput* inputs, StepOutput* outputs, std::size_t count,
                          StepMethod method);

}  // namespace mandel16::kernels
