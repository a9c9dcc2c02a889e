// The vector kernel on AVX2 with fused multiply-adds: 8 lanes in two
// vectors of four doubles. This file alone is compiled for AVX2 and FMA; it is
// entered only where the processor has both.

#include <immintrin.h>

#include "render/kernels/private/lane_group.h"
#include "render/kernels/private/vector_step.h"
#include "render/kernels/private/x86_64_kernels.h"

namespace mandel16::kernels {

namespace {

struct Avx2 {
  using V = __m256d;
  static constexpr int width = 4;

  static V broadcast(double a) { return _mm256_set1_pd(a); }
  static V load(const double* p) { return _mm256_load_pd(p); }
  static void store(double* p, V a) { _mm256_store_pd(p, a); }
  static V add(V a, V b) { return _mm256_add_pd(a, b); }
  static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
  // Fused: one rounding of a*b + c, the same as two roundings where a*b is exact.
  static V mul_add(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
  static V mul_sub(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }
  static V bit_and(V a, V b) { return _mm256_and_pd(a, b); }
  static V bit_or(V a, V b) { return _mm256_or_pd(a, b); }
  static V bit_xor(V a, V b) { return _mm256_xor_pd(a, b); }
  static V and_not(V a, V b) { return _mm256_andnot_pd(a, b); }
  static V less(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static V equal(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static V not_equal(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_NEQ_UQ); }
  static V select(V mask, V a, V b) { return _mm256_blendv_pd(b, a, mask); }
  static int mask_bits(V mask) { return _mm256_movemask_pd(mask); }
  static V add_integers(V a, V b) {
    return _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(a), _mm256_castpd_si256(b)));
  }
  static V sub_integers(V a, V b) {
    return _mm256_castsi256_pd(_mm256_sub_epi64(_mm256_castpd_si256(a), _mm256_castpd_si256(b)));
  }
  static V to_float(V a) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(a)); }
};

static_assert(vector_kernel::VectorKernelOps<Avx2>);

}  // namespace

void iterate_avx2(EscapeCell* cells, std::size_t count, const RunLimits& limits,
                  StepMethod method) {
  vector_kernel::iterate<Avx2, 2>(cells, count, limits, method);
}

void compute_steps_avx2(const StepInput* inputs, StepOutput* outputs, std::size_t count,
                        StepMethod method) {
  vector_kernel::compute_steps<Avx2>(inputs, outputs, count, method);
}

}  // namespace mandel16::kernels
