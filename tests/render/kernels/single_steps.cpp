/*
 * Steps each input once, through the reference arithmetic here or the chosen kernel's own entry,
 * filling the same records so that results compare field by field.
 */
#include "tests/render/kernels/single_steps.h"

#include "render/kernels/private/kernel_entries.h"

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
    // Not the same as R >= 4: a NaN R also counts as escaped, as does R = 4 exactly.
    out.escapes = !(4 > step.R);
    out.certified = false;
    out.failure_site = step.failure_site;
  }
}

}  // namespace

void compute_steps(Kernel kernel, StepMethod method, std::span<const StepInput> inputs,
                   std::span<StepOutput> outputs) {
  // `method` has no effect on the reference, which has one way to step.
  if (kernel == Kernel::reference)
    compute_reference_steps(inputs, outputs);
  else
    kernel_entry(kernel)->compute_steps(inputs.data(), outputs.data(), inputs.size(), method);
}

}  // namespace mandel16::kernels
