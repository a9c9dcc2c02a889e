// The vector kernel on AVX-512 (the foundation and the doubleword/quadword
// instructions): 32 lanes in four vectors of eight doubles. The certified
// step keeps its masks in mask registers; the emulation, which computes with
// its masks, widens them to vectors of all-ones lanes as on the narrower
// sets. This file alone is compiled for AVX-512; it is entered only where the
// processor has it.

#include <immintrin.h>

#include "render/kernels/private/lane_group.h"
#include "render/kernels/private/vector_step.h"
#include "render/kernels/private/x86_64_kernels.h"

namespace mandel16::kernels {

namespace {

struct Avx512 {
  using V = __m512d;
  using Mask = __mmask8;
  static constexpr int width = 8;

  static V broadcast(double a) { return _mm512_set1_pd(a); }
  static V load(const double* p) { return _mm512_load_pd(p); }
  static void store(double* p, V a) { _mm512_store_pd(p, a); }
  static V add(V a, V b) { return _mm512_add_pd(a, b); }
  static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
  // Fused: one rounding of a*b + c, the same as two roundings where a*b is exact.
  static V mul_add(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
  static V mul_sub(V a, V b, V c) { return _mm512_fmsub_pd(a, b, c); }
  static V bit_and(V a, V b) { return _mm512_and_pd(a, b); }
  static V bit_or(V a, V b) { return _mm512_or_pd(a, b); }
  static V bit_xor(V a, V b) { return _mm512_xor_pd(a, b); }
  static V and_not(V a, V b) { return _mm512_andnot_pd(a, b); }
  static V less(V a, V b) { return widened(_mm512_cmp_pd_mask(a, b, _CMP_LT_OQ)); }
  static V equal(V a, V b) { return widened(_mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ)); }
  static V not_equal(V a, V b) { return widened(_mm512_cmp_pd_mask(a, b, _CMP_NEQ_UQ)); }
  static V select(V mask, V a, V b) { return _mm512_mask_blend_pd(narrowed(mask), b, a); }
  static int mask_bits(V mask) { return narrowed(mask); }
  static constexpr Mask every_lane = 0xff;
  static Mask with_some_bits(Mask m, V a, V bits) {
    return _mm512_mask_test_epi64_mask(m, _mm512_castpd_si512(a), _mm512_castpd_si512(bits));
  }
  static Mask at_least(Mask m, V a, V b) {
    return _mm512_mask_cmpge_epi64_mask(m, _mm512_castpd_si512(a), _mm512_castpd_si512(b));
  }
  static Mask below(Mask m, V a, V b) {
    return _mm512_mask_cmplt_epi64_mask(m, _mm512_castpd_si512(a), _mm512_castpd_si512(b));
  }
  static Mask unequal(Mask m, V a, V b) { return _mm512_mask_cmp_pd_mask(m, a, b, _CMP_NEQ_UQ); }
  static Mask equal_mask(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
  static Mask both(Mask a, Mask b) { return _kand_mask8(a, b); }
  static int mask_bits(Mask mask) { return mask; }
  static V add_integers(V a, V b) {
    return _mm512_castsi512_pd(_mm512_add_epi64(_mm512_castpd_si512(a), _mm512_castpd_si512(b)));
  }
  static V sub_integers(V a, V b) {
    return _mm512_castsi512_pd(_mm512_sub_epi64(_mm512_castpd_si512(a), _mm512_castpd_si512(b)));
  }
  static V to_float(V a) { return _mm512_maskz_cvtps_pd(all, _mm512_maskz_cvtpd_ps(all, a)); }

 private:
  // The forms with a mask of every lane: the plain ones leave lanes that no
  // mask excludes formally undefined, which the compiler warns of.
  static constexpr __mmask8 all = every_lane;
  static V widened(__mmask8 mask) { return _mm512_castsi512_pd(_mm512_movm_epi64(mask)); }
  static __mmask8 narrowed(V mask) { return _mm512_movepi64_mask(_mm512_castpd_si512(mask)); }
};

static_assert(vector_kernel::VectorKernelOps<Avx512>);

}  // namespace

void iterate_avx512(EscapeCell* cells, std::size_t count, const RunLimits& limits,
                    StepMethod method) {
  vector_kernel::iterate<Avx512, 4>(cells, count, limits, method);
}

void compute_steps_avx512(const StepInput* inputs, StepOutput* outputs, std::size_t count,
                          StepMethod method) {
  vector_kernel::compute_steps<Avx512>(inputs, outputs, count, method);
}

}  // namespace mandel16::kernels
