// The vector kernel on SSE2, which every x86-64 processor has: 6 lanes in
// three vectors of two doubles (more lanes run out of registers).

#include <emmintrin.h>

#include "render/kernels/private/lane_group.h"
#include "render/kernels/private/vector_step.h"
#include "render/kernels/private/x86_64_kernels.h"

namespace mandel16::kernels {

namespace {

struct Sse2 {
  using V = __m128d;
  static constexpr int width = 2;

  static V broadcast(double a) { return _mm_set1_pd(a); }
  // p must be 16-byte aligned, or the load faults; the lane arrays are alignas(32) and are read at
  // multiples of width, which keeps this.
  static V load(const double* p) { return _mm_load_pd(p); }
  static void store(double* p, V a) { _mm_store_pd(p, a); }
  static V add(V a, V b) { return _mm_add_pd(a, b); }
  static V sub(V a, V b) { return _mm_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm_mul_pd(a, b); }
  // Without fused multiply-adds; the product is exact wherever these are used.
  static V mul_add(V a, V b, V c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }
  static V mul_sub(V a, V b, V c) { return _mm_sub_pd(_mm_mul_pd(a, b), c); }
  static V bit_and(V a, V b) { return _mm_and_pd(a, b); }
  static V bit_or(V a, V b) { return _mm_or_pd(a, b); }
  static V bit_xor(V a, V b) { return _mm_xor_pd(a, b); }
  static V and_not(V a, V b) { return _mm_andnot_pd(a, b); }
  static V less(V a, V b) { return _mm_cmplt_pd(a, b); }
  // False for a NaN operand, so an idle lane's NaN cycle-watch point never matches.
  static V equal(V a, V b) { return _mm_cmpeq_pd(a, b); }
  static V not_equal(V a, V b) { return _mm_cmpneq_pd(a, b); }
  // Each lane of mask must be all ones or all zeros, since the choice is made bit by bit.
  static V select(V mask, V a, V b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
  }
  // Lane 0 gives bit 0: a mask set only in lane 1 returns 2.
  static int mask_bits(V mask) { return _mm_movemask_pd(mask); }
  // An all-ones mask counts as -1 here, so adding it to a nonzero double's pattern moves that
  // double one step toward zero.
  static V add_integers(V a, V b) {
    return _mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(a), _mm_castpd_si128(b)));
  }
  static V sub_integers(V a, V b) {
    return _mm_castsi128_pd(_mm_sub_epi64(_mm_castpd_si128(a), _mm_castpd_si128(b)));
  }
  // A finite value too large for a float comes back infinite, which exact_step reads as an
  // overflowing store.
  static V to_float(V a) { return _mm_cvtps_pd(_mm_cvtpd_ps(a)); }
};

static_assert(vector_kernel::VectorKernelOps<Sse2>);

}  // namespace

void iterate_sse2(EscapeCell* cells, std::size_t count, const RunLimits& limits,
                  StepMethod method) {
  // Lanes refill one by one, so count need not be a multiple of 6.
  vector_kernel::iterate<Sse2, 3>(cells, count, limits, method);
}

void compute_steps_sse2(const StepInput* inputs, StepOutput* outputs, std::size_t count,
                        StepMethod method) {
  // With an odd count the spare lane is filled from inputs[0] and its result dropped: 3 inputs
  // take two passes and write 3 outputs.
  vector_kernel::compute_steps<Sse2>(inputs, outputs, count, method);
}

}  // namespace mandel16::kernels
