#pragma once

// The entry points of the kernels behind iterate_cells and the tests' step by
// step hook. The vector kernels are compiled for their instruction sets and
// only on their processors' architectures: reach them through kernel_entry or
// architecture_kernels, whose entries tell whether this processor runs them.

#include <cstddef>
#include <span>

#include "render/kernels/kernels.h"
#include "render/kernels/private/cell_progress.h"
#include "render/kernels/private/single_steps.h"

namespace mandel16::kernels {

using IterateEntry = void (*)(EscapeCell* cells, std::size_t count, const RunLimits& limits,
                              StepMethod method);
using StepsEntry = void (*)(const StepInput* inputs, StepOutput* outputs, std::size_t count,
                            StepMethod method);

struct KernelEntry {
  Kernel kernel;
  bool (*runs_here)();  // whether this processor has the kernel's instructions
  IterateEntry iterate;
  StepsEntry compute_steps;
};

// The entry of a kernel on the double emulation, or null where this build has
// none (the reference, and the vector kernels of other architectures).
const KernelEntry* kernel_entry(Kernel kernel);

void iterate_reference(std::span<EscapeCell> cells, const RunLimits& limits);

// The double-emulation kernel in plain code, built everywhere.
void iterate_portable(EscapeCell* cells, std::size_t count, const RunLimits& limits,
                      StepMethod method);
void compute_steps_portable(const StepInput* inputs, StepOutput* outputs, std::size_t count,
                            StepMethod method);

// Defined once for each processor architecture (x86-64, aarch64, and any other):

// The vector kernels of this architecture, the fastest first; none elsewhere.
std::span<const KernelEntry> architecture_kernels();

// The architecture's own floating-point controls are as programs start with
// them: no flush-to-zero or denormals-are-zero, round to nearest, and where
// long double is the x87 format, the x87 unit at its full 64-bit precision.
bool architecture_controls_ready();

}  // namespace mandel16::kernels
