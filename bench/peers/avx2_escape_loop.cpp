// The vectorised peer on AVX2: 4 doubles a vector, a lane mask a vector of
// all-ones or all-zero lanes.

#include <immintrin.h>

#include "bench/peers/private/vector_lanes.h"

namespace mandel16 {
namespace {

// The instruction set handed to run_vector_lanes, which steps four of these vectors together, so
// 16 cells are in progress at once.
struct Avx2 {
  using Real = __m256d;
  using Count = __m256i;
  using Mask = __m256i;
  static constexpr int width = 4;

  static Real broadcast(double a) { return _mm256_set1_pd(a); }
  static Count broadcast_count(std::int64_t a) { return _mm256_set1_epi64x(a); }
  // The aligned load needs an address divisible by 32. The lanes' State arrays start on 64-byte
  // boundaries and a row of 4 doubles takes 32 bytes, so each row qualifies.
  static Real load(const double* p) { return _mm256_load_pd(p); }
  static void store(double* p, Real a) { _mm256_store_pd(p, a); }
  static Count load_counts(const std::int64_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void store_counts(std::int64_t* p, Count a) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), a);
  }
  static Real add(Real a, Real b) { return _mm256_add_pd(a, b); }
  static Real mul(Real a, Real b) { return _mm256_mul_pd(a, b); }
#if MANDEL16_FUSED_PEER
  static Real mul_add(Real a, Real b, Real c) { return _mm256_fmadd_pd(a, b, c); }
  static Real mul_sub(Real a, Real b, Real c) { return _mm256_fmsub_pd(a, b, c); }
#else
  // Rounds twice, after the product and again after the sum, where the fused form rounds once.
  static Real mul_add(Real a, Real b, Real c) { return _mm256_add_pd(_mm256_mul_pd(a, b), c); }
  static Real mul_sub(Real a, Real b, Real c) { return _mm256_sub_pd(_mm256_mul_pd(a, b), c); }
#endif
  // The ordered compare is false for a NaN, so a lane whose z has overflowed into one stops. The
  // AND with `within` keeps a stopped lane stopped, even if its r drops below 4 again.
  static Mask below(Real a, Real b, Mask within) {
    return _mm256_and_si256(_mm256_castpd_si256(_mm256_cmp_pd(a, b, _CMP_LT_OQ)), within);
  }
  // An all-ones lane is -1.
  static Count counted(Count n, Mask within) { return _mm256_sub_epi64(n, within); }
  // AVX2 compares 64-bit integers only for equality and signed greater-than, hence the swapped
  // operands: limit > n.
  static Mask counts_below(Count n, Count limit, Mask within) {
    return _mm256_and_si256(_mm256_cmpgt_epi64(limit, n), within);
  }
  static unsigned mask_bits(Mask m) { return _mm256_movemask_pd(_mm256_castsi256_pd(m)); }
  static Mask mask_of_bits(unsigned bits) {
    // Bits 5 (binary 0101) ANDed with 1, 2, 4, 8 give 1, 0, 4, 0, which match in lanes 0 and 2
    // only.
    const __m256i lane_bits = _mm256_setr_epi64x(1, 2, 4, 8);
    return _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_set1_epi64x(bits), lane_bits), lane_bits);
  }
};

}  // namespace

void vector_escape_loop_avx2(ColumnQueue& columns, std::uint64_t limit) {
  vector_peer::run_vector_lanes<Avx2>(columns, limit);
}

}  // namespace mandel16
