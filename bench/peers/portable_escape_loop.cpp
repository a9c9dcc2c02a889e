// The vectorised peer in the compiler's generic vectors of 2 doubles, for a
// processor without the x86-64 loops: the compiler maps them onto its
// 128-bit vectors (SSE2, NEON). Never fused: the generic vectors have no fused
// multiply-add.

#include "bench/peers/private/vector_lanes.h"

namespace mandel16 {
namespace {

struct Portable {
  using Real = double __attribute__((vector_size(16)));
  using Count = std::int64_t __attribute__((vector_size(16)));
  using Mask = Count;  // all-ones (-1) or all-zero lanes
  static constexpr int width = 2;

  static Real broadcast(double a) { return Real{a, a}; }
  static Count broadcast_count(std::int64_t a) { return Count{a, a}; }
  static Real load(const double* p) { return Real{p[0], p[1]}; }
  static void store(double* p, Real a) {
    for (int lane = 0; lane < width; ++lane) p[lane] = a[lane];
  }
  static Count load_counts(const std::int64_t* p) { return Count{p[0], p[1]}; }
  static void store_counts(std::int64_t* p, Count a) {
    for (int lane = 0; lane < width; ++lane) p[lane] = a[lane];
  }
  static Real add(Real a, Real b) { return a + b; }
  static Real mul(Real a, Real b) { return a * b; }
  static Real mul_add(Real a, Real b, Real c) { return a * b + c; }
  static Real mul_sub(Real a, Real b, Real c) { return a * b - c; }
  static Mask below(Real a, Real b, Mask within) { return (a < b) & within; }
  static Count counted(Count n, Mask within) { return n - within; }
  static Mask counts_below(Count n, Count limit, Mask within) { return (n < limit) & within; }
  static unsigned mask_bits(Mask m) {
    unsigned bits = 0;
    for (int lane = 0; lane < width; ++lane) bits |= (m[lane] != 0 ? 1u : 0u) << lane;
    return bits;
  }
  static Mask mask_of_bits(unsigned bits) { return -Count{bits & 1, bits >> 1 & 1}; }
};

}  // namespace

void vector_escape_loop_portable(ColumnQueue& columns, std::uint64_t limit) {
  vector_peer::run_vector_lanes<Portable>(columns, limit);
}

}  // namespace mandel16
