// Which kernel runs where, and the floating-point environment they need.

#include <cfenv>

#include "render/kernels/cell_progress.h"
#include "render/kernels/escape_cells.h"
#include "render/kernels/kernel_entries.h"
#include "render/kernels/reference_step.h"
#include "render/kernels/single_steps.h"

namespace mandel16::kernels {

namespace {

void compute_reference_steps(std::span<const StepInput> inputs, std::span<StepOutput> outputs) {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const StepInput& in = inputs[i];
    const ExtendedStep step = reference_step(in.X1, in.Y1, in.X, in.Y);
    StepOutput& out = outputs[i];
    out.X2 = step.X2;
    out.Y2 = step.Y2;
    out.R = step.R;
    out.escapes = !(4 > step.R);
    out.certified = false;
    out.failure_site = step.failure_site;
  }
}

bool always() { return true; }

constexpr KernelEntry portable_entry{Kernel::portable, always, iterate_portable, compute_steps_portable};

// The entry of a kernel on the double emulation, or null where this build has
// none (the reference, and the vector kernels of other architectures).
const KernelEntry* entry_of(Kernel kernel) {
  if (kernel == Kernel::portable) return &portable_entry;
  for (const KernelEntry& entry : architecture_kernels())
    if (entry.kernel == kernel) return &entry;
  return nullptr;
}

}  // namespace

bool kernel_available(Kernel kernel) {
  if (kernel == Kernel::reference) return true;
  const KernelEntry* entry = entry_of(kernel);
  return entry != nullptr && entry->runs_here();
}

Kernel fastest_kernel() {
  for (const KernelEntry& entry : architecture_kernels())
    if (entry.runs_here()) return entry.kernel;
  return Kernel::portable;
}

const char* kernel_name(Kernel kernel) {
  switch (kernel) {
    case Kernel::reference:
      return "reference";
    case Kernel::portable:
      return "portable";
    case Kernel::sse2:
      return "sse2";
    case Kernel::avx2:
      return "avx2";
    case Kernel::neon:
      return "neon";
  }
  return "?";
}

bool arithmetic_environment_ready() {
  return std::fegetround() == FE_TONEAREST && architecture_controls_ready();
}

void iterate_cells(Kernel kernel, std::span<EscapeCell> cells, const EscapeRun& run) {
  const RunLimits limits = run_limits(run);
  if (kernel == Kernel::reference)
    iterate_reference(cells, limits);
  else
    entry_of(kernel)->iterate(cells.data(), cells.size(), limits, run.method);
}

void compute_steps(Kernel kernel, StepMethod method, std::span<const StepInput> inputs,
                   std::span<StepOutput> outputs) {
  if (kernel == Kernel::reference)
    compute_reference_steps(inputs, outputs);
  else
    entry_of(kernel)->compute_steps(inputs.data(), outputs.data(), inputs.size(), method);
}

}  // namespace mandel16::kernels
