// The vectorised peer on AVX-512: 8 doubles a vector, lane masks in mask
// registers.

#include <immintrin.h>

#include "bench/peers/private/vector_lanes.h"

namespace mandel16 {
namespace {

struct Avx512 {
  using Real = __m512d;
  using Count = __m512i;
  using Mask = __mmask8;
  static constexpr int width = 8;

  static Real broadcast(double a) { return _mm512_set1_pd(a); }
  static Count broadcast_count(std::int64_t a) { return _mm512_set1_epi64(a); }
  // Needs an address divisible by 64: a row of 8 doubles fills exactly 64 bytes, so each row of
  // the lanes' 64-byte aligned State arrays meets it.
  static Real load(const double* p) { return _mm512_load_pd(p); }
  static void store(double* p, Real a) { _mm512_store_pd(p, a); }
  static Count load_counts(const std::int64_t* p) { return _mm512_load_si512(p); }
  static void store_counts(std::int64_t* p, Count a) { _mm512_store_si512(p, a); }
  static Real add(Real a, Real b) { return _mm512_add_pd(a, b); }
  static Real mul(Real a, Real b) { return _mm512_mul_pd(a, b); }
#if MANDEL16_FUSED_PEER
  static Real mul_add(Real a, Real b, Real c) { return _mm512_fmadd_pd(a, b, c); }
  static Real mul_sub(Real a, Real b, Real c) { return _mm512_fmsub_pd(a, b, c); }
#else
  static Real mul_add(Real a, Real b, Real c) { return _mm512_add_pd(_mm512_mul_pd(a, b), c); }
  static Real mul_sub(Real a, Real b, Real c) { return _mm512_sub_pd(_mm512_mul_pd(a, b), c); }
#endif
  // Lanes outside `within` get a zero bit from the masked compare itself, so no separate AND is
  // needed; a NaN also gives zero.
  static Mask below(Real a, Real b, Mask within) {
    return _mm512_mask_cmp_pd_mask(within, a, b, _CMP_LT_OQ);
  }
  // Lanes outside `within` are copied from n unchanged, which freezes a finished cell's count
  // until its lane is refilled.
  static Count counted(Count n, Mask within) {
    return _mm512_mask_add_epi64(n, within, n, _mm512_set1_epi64(1));
  }
  static Mask counts_below(Count n, Count limit, Mask within) {
    return _mm512_mask_cmplt_epi64_mask(within, n, limit);
  }
  static unsigned mask_bits(Mask m) { return m; }
  // The cast keeps the low 8 bits, and the caller has already cut the value down to them.
  static Mask mask_of_bits(unsigned bits) { return static_cast<Mask>(bits); }
};

}  // namespace

// Four vectors of 8 lanes use all 32 bits of the lanes' held_ word; wider vectors would need a
// wider type there.
void vector_escape_loop_avx512(ColumnQueue& columns, std::uint64_t limit) {
  vector_peer::run_vector_lanes<Avx512>(columns, limit);
}

}  // namespace mandel16
