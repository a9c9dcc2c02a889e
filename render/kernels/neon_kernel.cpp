// The vector kernel on NEON, which every aarch64 processor has: 12 lanes in six
// vectors of two doubles, with fused multiply-adds. aarch64 has 32 vector
// registers, twice SSE2's, and so keeps twice the vectors in flight.

#include <arm_neon.h>

#include "render/kernels/private/aarch64_kernels.h"
#include "render/kernels/private/lane_group.h"
#include "render/kernels/private/vector_step.h"

namespace mandel16::kernels {

namespace {

struct Neon {
  using V = float64x2_t;
  static constexpr int width = 2;

  static uint64x2_t bits(V a) { return vreinterpretq_u64_f64(a); }
  static V from_bits(uint64x2_t a) { return vreinterpretq_f64_u64(a); }

  static V broadcast(double a) { return vdupq_n_f64(a); }
  static V load(const double* p) { return vld1q_f64(p); }
  static void store(double* p, V a) { vst1q_f64(p, a); }
  static V add(V a, V b) { return vaddq_f64(a, b); }
  static V sub(V a, V b) { return vsubq_f64(a, b); }
  static V mul(V a, V b) { return vmulq_f64(a, b); }
  // Fused: one rounding of a*b + c, the same as two roundings where a*b is exact.
  static V mul_add(V a, V b, V c) { return vfmaq_f64(c, a, b); }
  // -c + a*b: an exact zero comes out +0 as a*b - c does, where c - a*b negated would give -0.
  static V mul_sub(V a, V b, V c) { return vfmaq_f64(vnegq_f64(c), a, b); }
  static V bit_and(V a, V b) { return from_bits(vandq_u64(bits(a), bits(b))); }
  static V bit_or(V a, V b) { return from_bits(vorrq_u64(bits(a), bits(b))); }
  static V bit_xor(V a, V b) { return from_bits(veorq_u64(bits(a), bits(b))); }
  static V and_not(V a, V b) { return from_bits(vbicq_u64(bits(b), bits(a))); }
  static V less(V a, V b) { return from_bits(vcltq_f64(a, b)); }
  static V equal(V a, V b) { return from_bits(vceqq_f64(a, b)); }
  // True for unordered operands, as SSE2's.
  static V not_equal(V a, V b) {
    return from_bits(vreinterpretq_u64_u32(vmvnq_u32(vreinterpretq_u32_u64(vceqq_f64(a, b)))));
  }
  static V select(V mask, V a, V b) { return vbslq_f64(bits(mask), a, b); }
  static int mask_bits(V mask) {
    const uint64x2_t top = vshrq_n_u64(bits(mask), 63);
    return static_cast<int>(vgetq_lane_u64(top, 0) | (vgetq_lane_u64(top, 1) << 1));
  }
  static V add_integers(V a, V b) { return from_bits(vaddq_u64(bits(a), bits(b))); }
  static V sub_integers(V a, V b) { return from_bits(vsubq_u64(bits(a), bits(b))); }
  static V to_float(V a) { return vcvt_f64_f32(vcvt_f32_f64(a)); }
};

static_assert(vector_kernel::VectorKernelOps<Neon>);

}  // namespace

void iterate_neon(EscapeCell* cells, std::size_t count, const RunLimits& limits,
                  StepMethod method) {
  vector_kernel::iterate<Neon, 6>(cells, count, limits, method);
}

void compute_steps_neon(const StepInput* inputs, StepOutput* outputs, std::size_t count,
                        StepMethod method) {
  vector_kernel::compute_steps<Neon>(inputs, outputs, count, method);
}

}  // namespace mandel16::kernels
