// The double-emulation kernel in plain scalar code, for every processor: the
// same step and lanes as the vector kernels, on vectors of one double. Four
// lanes keep four independent cells in flight, which is where a processor
// without the vector kernels finds its parallelism.
//
// A comparison's mask is a double with every bit set (or none), as in the
// vector registers, so that the masks combine with the same bit operations;
// mask_bits reads the sign bit, as the vector kernels' do.
// The bit casts are the compiler's own, not a library template (see
// vector_step.h).

#include <cstdint>

#include "render/kernels/private/kernel_entries.h"
#include "render/kernels/private/lane_group.h"
#include "render/kernels/private/vector_step.h"

namespace mandel16::kernels {

namespace {

struct Scalar {
  using V = double;
  static constexpr int width = 1;

  static std::uint64_t bits(V a) { return __builtin_bit_cast(std::uint64_t, a); }
  static V from_bits(std::uint64_t a) { return __builtin_bit_cast(V, a); }
  static V mask(bool holds) { return from_bits(holds ? ~std::uint64_t{0} : 0); }

  static V broadcast(double a) { return a; }
  static V load(const double* p) { return *p; }
  static void store(double* p, V a) { *p = a; }
  static V add(V a, V b) { return a + b; }
  static V sub(V a, V b) { return a - b; }
  static V mul(V a, V b) { return a * b; }
  // Unfused (the build never contracts); the product is exact wherever these are used.
  static V mul_add(V a, V b, V c) { return a * b + c; }
  static V mul_sub(V a, V b, V c) { return a * b - c; }
  static V bit_and(V a, V b) { return from_bits(bits(a) & bits(b)); }
  static V bit_or(V a, V b) { return from_bits(bits(a) | bits(b)); }
  static V bit_xor(V a, V b) { return from_bits(bits(a) ^ bits(b)); }
  static V and_not(V a, V b) { return from_bits(~bits(a) & bits(b)); }
  static V less(V a, V b) { return mask(a < b); }
  static V equal(V a, V b) { return mask(a == b); }
  static V not_equal(V a, V b) { return mask(a != b); }
  static V select(V mask, V a, V b) { return (bits(mask) & 1) != 0 ? a : b; }
  static int mask_bits(V mask) { return static_cast<int>(bits(mask) >> 63); }
  static V add_integers(V a, V b) { return from_bits(bits(a) + bits(b)); }
  static V sub_integers(V a, V b) { return from_bits(bits(a) - bits(b)); }
  static V to_float(V a) { return static_cast<float>(a); }
};

static_assert(vector_kernel::VectorKernelOps<Scalar>);

}  // namespace

void iterate_portable(EscapeCell* cells, std::size_t count, const RunLimits& limits,
                      StepMethod method) {
  vector_kernel::iterate<Scalar, 4>(cells, count, limits, method);
}

void compute_steps_portable(const StepInput* inputs, StepOutput* outputs, std::size_t count,
                            StepMethod method) {
  vector_kernel::compute_steps<Scalar>(inputs, outputs, count, method);
}

}  // namespace mandel16::kernels
