// Which kernel runs where, and the floating-point environment they need.

#include <cfenv>

#include "render/kernels/kernels.h"
#include "render/kernels/private/cell_progress.h"
#include "render/kernels/private/kernel_entries.h"

namespace mandel16::kernels {

namespace {

bool always() { return true; }

// Kept apart from the architecture lists, so the portable kernel can be found even where
// architecture_kernels is empty.
constexpr KernelEntry portable_entry{Kernel::portable, always, iterate_portable,
                                     compute_steps_portable};

}  // namespace

const KernelEntry* kernel_entry(Kernel kernel) {
  if (kernel == Kernel::portable) return &portable_entry;
  // A match is returned without asking runs_here, so an entry alone does not mean that this
  // processor can run the kernel.
  for (const KernelEntry& entry : architecture_kernels())
    if (entry.kernel == kernel) return &entry;
  return nullptr;
}

bool kernel_available(Kernel kernel) {
  // The reference has no entry, so the lookup below would report it as unavailable.
  if (kernel == Kernel::reference) return true;
  const KernelEntry* entry = kernel_entry(kernel);
  return entry != nullptr && entry->runs_here();
}

// Takes the first entry that runs here, which is the fastest only because architecture_kernels
// lists them in that order.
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
    case Kernel::avx512:
      return "avx512";
    case Kernel::neon:
      return "neon";
  }
  return "?";
}

bool arithmetic_environment_ready() {
  return std::fegetround() == FE_TONEAREST && architecture_controls_ready();
}

// A kernel other than the reference must have an entry and run here: the entry is used without
// testing either.
void iterate_cells(Kernel kernel, std::span<EscapeCell> cells, const EscapeRun& run) {
  const RunLimits limits = run_limits(run);
  // The reference takes no step method, so run.method has no effect on it.
  if (kernel == Kernel::reference)
    iterate_reference(cells, limits);
  else
    kernel_entry(kernel)->iterate(cells.data(), cells.size(), limits, run.method);
}

}  // namespace mandel16::kernels
