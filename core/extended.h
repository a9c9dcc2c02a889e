#pragma once

// The program's working precision: every arithmetic operation is carried out
// in the 80-bit extended format (64-bit significand, round to nearest, ties to
// even), and every assignment rounds the result once to its variable's width.
//
// Where long double is that format it is the extended type; elsewhere, or when
// the build asks for it (MANDEL16_EXTENDED=soft), the type of the project's own
// that gives the same values bit for bit. Code that works on extended values
// calls fabs, nearbyint and the like unqualified, so that both are served, and
// writes its constants as doubles or through the constants below.

#include <cfloat>
#include <cmath>

#include "core/soft_extended.h"

static_assert(FLT_MANT_DIG == 24 && DBL_MANT_DIG == 53, "float and double must be IEEE 754");

#if !defined(MANDEL16_EXTENDED_SOFT) && LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
#define MANDEL16_EXTENDED_IS_LONG_DOUBLE 1
#elif defined(MANDEL16_EXTENDED_NATIVE)
#error "MANDEL16_EXTENDED=native needs a long double in the 80-bit extended format"
#endif

namespace mandel16 {

#ifdef MANDEL16_EXTENDED_IS_LONG_DOUBLE
using Extended = long double;
using std::copysign;
using std::fabs;
using std::isfinite;
using std::isnan;
using std::nearbyint;
using std::rint;
using std::signbit;

// The smallest magnitudes that round to infinity when stored: halfway between
// the largest finite value and the next power of two (the tie goes to the even
// neighbour, which is the infinity).
inline constexpr Extended float_overflow_threshold = 0x1.ffffffp127L;
inline constexpr Extended double_overflow_threshold = 0x1.fffffffffffff8p1023L;
#else
using Extended = SoftExtended;

inline constexpr Extended float_overflow_threshold = 0x1.ffffffp127;  // a double already
inline constexpr Extended double_overflow_threshold =
    SoftExtended::from_fields(false, SoftExtended::exponent_bias + 1023, ~std::uint64_t{0} << 10);
#endif

}  // namespace mandel16
