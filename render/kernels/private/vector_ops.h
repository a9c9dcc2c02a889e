#pragma once

// The operations on vectors of doubles that each processor's vector kernel
// implements (sse2_kernel.cpp, avx2_kernel.cpp, avx512_kernel.cpp,
// neon_kernel.cpp, portable_kernel.cpp) and the step and lanes are written
// over (vector_step.h, lane_group.h). Each kernel's file checks its
// operations against this with a static_assert.

#include <concepts>

namespace mandel16::kernels::vector_kernel {

// Vectors V of Ops::width doubles: broadcast, load and store (aligned), add,
// sub, mul; mul_add(a, b, c) = a*b + c and mul_sub(a, b, c) = a*b - c, used
// only where a*b is exact, so that fused and unfused forms round alike;
// bit_and, bit_or, bit_xor, and_not(a, b) = ~a & b; less, equal, not_equal
// (all-ones masks), select(mask, a, b), mask_bits (a bit per lane);
// add_integers and sub_integers (of the 64-bit patterns, modulo 2^64);
// to_float (round to float and widen back, one hardware rounding).
template <class Ops>
concept VectorOperations = requires(typename Ops::V a, typename Ops::V b, typename Ops::V c,
                                    double* out, const double* in, double value) {
  { Ops::width } -> std::convertible_to<int>;
  { Ops::broadcast(value) } -> std::same_as<typename Ops::V>;
  { Ops::load(in) } -> std::same_as<typename Ops::V>;
  Ops::store(out, a);
  { Ops::add(a, b) } -> std::same_as<typename Ops::V>;
  { Ops::sub(a, b) } -> std::same_as<typename Ops::V>;
  { Ops::mul(a, b) } -> std::same_as<typename Ops::V>;
  { Ops::mul_add(a, b, c) } -> std::same_as<typename Ops::V>;
  { Ops::mul_sub(a, b, c) } -> std::same_as<typename Ops::V>;
  { Ops::bit_and(a, b) } -> std::same_as<typename Ops::V>;
  { Ops::bit_or(a, b) } -> std::same_as<typename Ops::V>;
  { Ops::bit_xor(a, b) } -> std::same_as<typename Ops::V>;
  { Ops::and_not(a, b) } -> std::same_as<typename Ops::V>;
  { Ops::less(a, b) } -> std::same_as<typename Ops::V>;
  { Ops::equal(a, b) } -> std::same_as<typename Ops::V>;
  { Ops::not_equal(a, b) } -> std::same_as<typename Ops::V>;
  { Ops::select(a, b, c) } -> std::same_as<typename Ops::V>;
  { Ops::mask_bits(a) } -> std::convertible_to<unsigned>;
  { Ops::add_integers(a, b) } -> std::same_as<typename Ops::V>;
  { Ops::sub_integers(a, b) } -> std::same_as<typename Ops::V>;
  { Ops::to_float(a) } -> std::same_as<typename Ops::V>;
};

// The certified step's masks, which only ever select lanes: vectors read by
// their lanes' sign bits; or, where Ops has a type Mask (mask registers, say),
// Masks from every_lane, and from a Mask m and vectors a, b:
// with_some_bits(m, a, b), the lanes of m where a & b is not zero;
// at_least(m, a, b) and below(m, a, b), those where a >= b or a < b, the bit
// patterns compared as signed 64-bit integers; unequal(m, a, b), those where
// a != b as doubles (NaNs unequal); equal_mask(a, b); both(m, m)
// for the lanes in both; and mask_bits of a Mask.
template <class Ops>
concept VectorMasks = !requires {
  typename Ops::Mask;
}
|| requires(typename Ops::V a, typename Ops::V b, typename Ops::Mask m) {
  { Ops::every_lane } -> std::convertible_to<typename Ops::Mask>;
  { Ops::with_some_bits(m, a, b) } -> std::same_as<typename Ops::Mask>;
  { Ops::at_least(m, a, b) } -> std::same_as<typename Ops::Mask>;
  { Ops::below(m, a, b) } -> std::same_as<typename Ops::Mask>;
  { Ops::unequal(m, a, b) } -> std::same_as<typename Ops::Mask>;
  { Ops::equal_mask(a, b) } -> std::same_as<typename Ops::Mask>;
  { Ops::both(m, m) } -> std::same_as<typename Ops::Mask>;
  { Ops::mask_bits(m) } -> std::convertible_to<unsigned>;
};

// What the vector step and the lanes need of a processor's operations.
template <class Ops>
concept VectorKernelOps = VectorOperations<Ops> && VectorMasks<Ops>;

}  // namespace mandel16::kernels::vector_kernel
