#pragma once

// The program's working precision: every arithmetic operation is carried out
// in the 80-bit extended format (64-bit significand, round to nearest, ties to
// even), and every assignment rounds the result once to its variable's width.

#include <cfloat>

// Until the program's own extended type comes, other processors build with
// their wider long double (binary128 on aarch64), which rounds differently
// near ties: those builds differ in rare digits and pixels.
static_assert(LDBL_MANT_DIG >= 64, "long double must hold the 80-bit extended format");
static_assert(FLT_MANT_DIG == 24 && DBL_MANT_DIG == 53, "float and double must be IEEE 754");

namespace mandel16 {

using Extended = long double;

// The smallest magnitudes that round to infinity when stored: halfway between
// the largest finite value and the next power of two (the tie goes to the even
// neighbour, which is the infinity).
inline constexpr Extended float_overflow_threshold = 0x1.ffffffp127L;
inline constexpr Extended double_overflow_threshold = 0x1.fffffffffffff8p1023L;

}  // namespace mandel16
