// The own extended type against the x87 unit of this machine, bit for bit:
// every operation and conversion on millions of operands from the adversarial
// classes of extended_operands.h. Any two NaNs count as equal; every other
// result must have the same ten bytes.

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "core/soft_extended.h"
#include "tests/core/extended_operands.h"

#ifndef MANDEL16_SOFT_EXTENDED_CASES
// A build may define this macro itself to lengthen or shorten the run. The tests derive their loop
// counts from it, some as a half or a quarter.
#define MANDEL16_SOFT_EXTENDED_CASES 10000000
#endif

// native() copies ten raw bytes into a long double. Where that type is a plain 64-bit double,
// those bytes would neither fit nor mean the same.
static_assert(LDBL_MANT_DIG == 64, "the differential test needs the x87 extended format");

namespace mandel16 {
namespace {

constexpr long cases = MANDEL16_SOFT_EXTENDED_CASES;
using test::Operands;
using U128 = unsigned __int128;

// The constructions at compile time that constants rely on.
static_assert(SoftExtended(1.0) == SoftExtended(1));
// Negative zero has to keep its sign and still equal zero, so the two halves are asserted
// separately.
static_assert(SoftExtended(-0.0).negative() && SoftExtended(-0.0) == SoftExtended(0));
// The smallest subnormal double is an ordinary normal number here, because the wider exponent
// range reaches it: its biased exponent is 15309.
static_assert(SoftExtended(0x1p-1074).biased_exponent() == 16383 - 1074);
// DBL_MAX has 53 leading ones, which a shift by 11 would give. Shifting by 10 leaves 54, so this
// value is larger by half a unit of the double's last place.
static_assert(SoftExtended::from_fields(false, 16383 + 1023, ~std::uint64_t{0} << 10) >
              SoftExtended(DBL_MAX));
// Among negative numbers the larger magnitude is the smaller value, so this fails if the
// comparison looks at magnitudes alone.
static_assert(-SoftExtended(2.5f) < SoftExtended(-2));

// Builds the hardware value from its fields: eight significand bytes, then two bytes of sign and
// exponent. The significand goes in unchanged, integer bit included, so unusual encodings reach
// the hardware as they are.
long double native(SoftExtended x) {
  long double result = 0;
  const std::uint64_t significand = x.significand();
  // The sign is bit 15, above the 15 exponent bits. For -1 this gives 0x8000 | 0x3fff = 0xbfff.
  const std::uint16_t sign_exponent =
      static_cast<std::uint16_t>((x.negative() ? 0x8000 : 0) | x.biased_exponent());
  std::memcpy(&result, &significand, 8);
  std::memcpy(reinterpret_cast<char*>(&result) + 8, &sign_exponent, 2);
  return result;
}

std::string describe(SoftExtended x) {
  std::ostringstream out;
  out << (x.negative() ? "-" : "+") << std::hex << x.biased_exponent() << ":" << x.significand();
  return out.str();
}

// Takes the ten bytes apart in the reverse of native(), so that both sides of a mismatch print in
// one form. The value 1 reads +3fff:8000000000000000.
std::string describe(long double x) {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;
  std::memcpy(&significand, &x, 8);
  std::memcpy(&sign_exponent, reinterpret_cast<const char*>(&x) + 8, 2);
  return describe(
      SoftExtended::from_fields(sign_exponent >> 15, sign_exponent & 0x7fff, significand));
}

::testing::AssertionResult same_value(SoftExtended own, long double hardware) {
  const long double own_native = native(own);
  // Sign and payload of a NaN are ignored, but a NaN against a number still falls through to the
  // byte comparison and fails.
  if (std::isnan(own_native) && std::isnan(hardware)) return ::testing::AssertionSuccess();
  // Comparing bytes, not values, tells -0 from +0. The count stops at ten because the rest of a
  // long double is padding with no defined content.
  if (std::memcmp(&own_native, &hardware, 10) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "own " << describe(own) << ", hardware " << describe(hardware);
}

// The narrow counterpart of same_value(): the bits are compared as an integer of the same width,
// so the sign of a zero counts here too.
template <typename Float>
::testing::AssertionResult same_float(Float own, Float hardware) {
  if (std::isnan(own) && std::isnan(hardware)) return ::testing::AssertionSuccess();
  if (std::bit_cast<std::conditional_t<sizeof(Float) == 8, std::uint64_t, std::uint32_t>>(own) ==
      std::bit_cast<std::conditional_t<sizeof(Float) == 8, std::uint64_t, std::uint32_t>>(hardware))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << std::hexfloat << "own " << own << ", hardware " << hardware;
}

// A dividend that makes the quotient by `divisor` fall within a unit of the
// 66th bit of a midpoint between two neighbouring 64-bit quotients.
SoftExtended near_midpoint_dividend(Operands& operands, SoftExtended divisor) {
  // Setting the integer bit makes this a full 64-bit quotient, at least 2^63.
  const std::uint64_t quotient = SoftExtended::integer_bit | operands.bits();
  const std::uint64_t d = Operands::normalised(divisor).significand();
  // (quotient + 1/2) × d, its top 64 bits as the dividend's significand.
  const U128 product = static_cast<U128>(quotient) * d + (d >> 1);
  // Both factors have their top bit set, so the product is at least 2^126 and has at most one
  // leading zero. The added half of d cannot carry out of 128 bits.
  const int leading_zeros = product >> 127 != 0 ? 0 : 1;
  const auto dividend = static_cast<std::uint64_t>((product << leading_zeros) >> 64);
  // A product of two significands in [1, 2) lies in [1, 4). Without a leading zero it is 2 or
  // more, and the dividend's exponent must be one higher to keep the quotient at the drawn scale.
  const int exponent =
      Operands::leading_exponent(divisor) + operands.integer(-200, 200) + 1 - leading_zeros;
  return Operands::with_exponent(operands.one_in(2), exponent, dividend);
}

// Runs `check` on `count` operand pairs and stops at the first mismatch,
// naming the operands.
template <typename Check>
void for_pairs(std::uint64_t seed, long count, Check check) {
  // Every test passes a constant seed of its own, so no two of them start from the same one.
  Operands operands(seed);
  for (long i = 0; i < count; ++i) {
    const SoftExtended a = operands.any();
    // The second operand is drawn with the first in hand, so the pair is not two independent
    // draws.
    const SoftExtended b = operands.partner(a);
    const auto result = check(a, b);
    // ASSERT_TRUE leaves only this function, not the test that called it. The division test
    // therefore still runs its second loop after a mismatch here.
    ASSERT_TRUE(result) << "operands " << describe(a) << " and " << describe(b) << " (case " << i
                        << ")";
  }
}

TEST(SoftExtendedArithmetic, AdditionAndSubtractionMatchTheHardware) {
  for_pairs(1, cases, [](SoftExtended a, SoftExtended b) {
    // The check hands back the first failure, with the name of the operation added, and otherwise
    // the result of the last comparison.
    auto sum = same_value(a + b, native(a) + native(b));
    if (!sum) return sum << " in the sum";
    auto difference = same_value(a - b, native(a) - native(b));
    if (!difference) difference << " in the difference";
    return difference;
  });
}

TEST(SoftExtendedArithmetic, MultiplicationMatchesTheHardware) {
  for_pairs(2, cases, [](SoftExtended a, SoftExtended b) {
    return same_value(a * b, native(a) * native(b));
  });
}

TEST(SoftExtendedArithmetic, DivisionMatchesTheHardware) {
  for_pairs(3, cases / 2, [](SoftExtended a, SoftExtended b) {
    return same_value(a / b, native(a) / native(b));
  });
  Operands operands(4);
  for (long i = 0; i < cases / 2; ++i) {
    const SoftExtended divisor = operands.finite();
    // Zero has no leading bit to normalise, so no midpoint dividend can be built for it. The
    // skipped turn is not made up for.
    if (divisor.is_zero()) continue;
    const SoftExtended dividend = near_midpoint_dividend(operands, divisor);
    ASSERT_TRUE(same_value(dividend / divisor, native(dividend) / native(divisor)))
        << describe(dividend) << " / " << describe(divisor);
  }
}

TEST(SoftExtendedArithmetic, ComparisonsMatchTheHardware) {
  for_pairs(5, cases, [](SoftExtended a, SoftExtended b) {
    const long double x = native(a);
    const long double y = native(b);
    // All six operators are tried on their own, since a NaN operand makes each of them false
    // except !=, and none can be inferred from another's opposite.
    const bool own[] = {a == b, a != b, a<b, a <= b, a> b, a >= b};
    const bool hardware[] = {x == y, x != y, x<y, x <= y, x> y, x >= y};
    // The number in the message is the place in the arrays: 0 is ==, 1 !=, 2 <, 3 <=, 4 > and 5
    // >=.
    for (int i = 0; i < 6; ++i)
      if (own[i] != hardware[i]) return ::testing::AssertionFailure() << "comparison " << i;
    return ::testing::AssertionSuccess();
  });
}

TEST(SoftExtendedArithmetic, SignFunctionsMatchTheLibrary) {
  for_pairs(6, cases / 4, [](SoftExtended a, SoftExtended b) {
    const long double x = native(a);
    const long double y = native(b);
    // The unqualified calls take the own type, the std:: ones the hardware value. This is also
    // where the sign of a NaN is checked, which same_value() ignores.
    if (signbit(a) != std::signbit(x) || isnan(a) != std::isnan(x) ||
        isfinite(a) != std::isfinite(x) || isinf(a) != std::isinf(x))
      return ::testing::AssertionFailure() << "classification";
    auto negation = same_value(-a, -x);
    if (!negation) return negation << " in the negation";
    auto magnitude = same_value(fabs(a), std::fabs(x));
    if (!magnitude) return magnitude << " in fabs";
    auto sign_copy = same_value(copysign(a, b), std::copysign(x, y));
    if (!sign_copy) sign_copy << " in copysign";
    return sign_copy;
  });
}

// Values around the rounding points of a narrower precision: the bits below
// the kept ones exactly half, or one unit on either side, or random.
SoftExtended near_narrow_midpoint(Operands& operands, int dropped_bits, int exponent) {
  // Needs dropped_bits from 1 to 63, as the shifts here are undefined outside it. For 11 dropped
  // bits the half is 0x400.
  const std::uint64_t half = std::uint64_t{1} << (dropped_bits - 1);
  static constexpr std::int64_t offsets[] = {0, 1, -1};
  std::uint64_t significand = operands.significand() >> dropped_bits << dropped_bits;
  // The offset -1 wraps when made unsigned and so subtracts one: with 11 dropped bits the tail
  // becomes 0x3ff, 0x400 or 0x401. One draw in four takes a random tail.
  significand += operands.one_in(4)
                     ? operands.bits() & ((half << 1) - 1)
                     : half + static_cast<std::uint64_t>(offsets[operands.integer(0, 2)]);
  return Operands::with_exponent(operands.one_in(2), exponent, significand);
}

TEST(SoftExtendedConversions, ToDoubleAndFloatMatchTheHardware) {
  Operands operands(7);
  long double_ties = 0;
  for (long i = 0; i < cases; ++i) {
    SoftExtended x = operands.any();
    if (operands.one_in(2)) {
      // Ties at the normal precision, and in each width's subnormal range,
      // where fewer bits are kept.
      const bool to_double = operands.one_in(2);
      // The ranges run past both ends: 2^1024 and 2^128 overflow to infinity, and -1080 and -155
      // lie below the smallest subnormals, 2^-1074 and 2^-149.
      const int exponent = to_double ? operands.integer(-1080, 1024) : operands.integer(-155, 128);
      // Of 64 significand bits a double keeps 53 and a float 24.
      const int normal_dropped = to_double ? 11 : 40;
      // Each step below the smallest normal exponent costs one more bit. A double at exponent
      // -1030 drops 11 + 8 = 19; the cap of 63 keeps the shifts valid further down.
      const int subnormal_extra = std::max(0, (to_double ? -1022 : -126) - exponent);
      x = near_narrow_midpoint(operands, std::min(63, normal_dropped + subnormal_extra), exponent);
    }
    const double own_double = static_cast<double>(x);
    const double hardware_double = static_cast<double>(native(x));
    ASSERT_TRUE(same_float(own_double, hardware_double)) << describe(x);
    // The float is made straight from x, not from the double above, because rounding twice can
    // give another result.
    ASSERT_TRUE(same_float(static_cast<float>(x), static_cast<float>(native(x)))) << describe(x);
    if (std::isfinite(hardware_double) && (x.significand() & 0x7ff) == 0x400) ++double_ties;
  }
  // The tie class does produce ties.
  EXPECT_GT(double_ties, cases / 100);
}

TEST(SoftExtendedConversions, FromDoubleFloatAndIntegersAreExact) {
  Operands operands(8);
  for (long i = 0; i < cases / 2; ++i) {
    // Plain random bits are nearly always huge integers. The random shift brings in small ones,
    // and from 12 places on it clears a double's sign and exponent, which gives subnormals and
    // zero.
    const std::uint64_t bits =
        operands.one_in(2) ? operands.bits() : operands.bits() >> operands.integer(0, 63);
    const double d = std::bit_cast<double>(bits);
    ASSERT_TRUE(same_value(SoftExtended(d), static_cast<long double>(d))) << std::hexfloat << d;
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    ASSERT_TRUE(same_value(SoftExtended(f), static_cast<long double>(f))) << std::hexfloat << f;
    const auto signed_integer = static_cast<std::int64_t>(bits);
    ASSERT_TRUE(same_value(SoftExtended(signed_integer), static_cast<long double>(signed_integer)))
        << signed_integer;
    ASSERT_TRUE(same_value(SoftExtended(bits), static_cast<long double>(bits))) << bits;
    const auto small = static_cast<int>(bits);
    ASSERT_TRUE(same_value(SoftExtended(small), static_cast<long double>(small))) << small;
  }
  // The minimum is the delicate edge: its magnitude, 2^63, does not fit a signed 64-bit integer.
  for (const std::int64_t edge :
       {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
        std::int64_t{0}, std::int64_t{-1}})
    EXPECT_TRUE(same_value(SoftExtended(edge), static_cast<long double>(edge))) << edge;
  EXPECT_TRUE(same_value(SoftExtended(std::numeric_limits<std::uint64_t>::max()),
                         static_cast<long double>(std::numeric_limits<std::uint64_t>::max())));
}

TEST(SoftExtendedConversions, NearbyintAndTruncationMatchTheHardware) {
  Operands operands(9);
  for (long i = 0; i < cases; ++i) {
    SoftExtended x = operands.any();
    if (operands.one_in(2)) {
      // Fractions of exactly a half, or a unit beside it, at every scale from
      // a half itself to past the last fraction bit.
      const int exponent = operands.integer(-1, 65);
      const bool negative = operands.one_in(2);
      if (exponent == -1) {
        // Exactly 0.5, the next value above and the next below. They are listed by hand because at
        // exponent -1 all 64 bits are fraction, more than near_narrow_midpoint() can drop.
        const SoftExtended halves[] = {
            SoftExtended::from_fields(negative, 16382, SoftExtended::integer_bit),
            SoftExtended::from_fields(negative, 16382, SoftExtended::integer_bit | 1),
            SoftExtended::from_fields(negative, 16381, ~std::uint64_t{0})};
        x = halves[operands.integer(0, 2)];
      } else {
        // From exponent 63 on no fraction bits are left, so there is no midpoint to build and the
        // value should come back unchanged.
        x = exponent >= 63 ? Operands::with_exponent(negative, exponent, operands.significand())
                           : near_narrow_midpoint(operands, 63 - exponent, exponent);
      }
    }
    ASSERT_TRUE(same_value(nearbyint(x), std::nearbyint(native(x)))) << describe(x);
    ASSERT_TRUE(same_value(rint(x), std::rint(native(x)))) << describe(x);
    const long double hardware = native(x);
    // Converting a NaN, an infinity or a value beyond the range of the integer type is undefined
    // in C++, so these are left out, and with them -2^63, which would fit.
    if (std::isfinite(hardware) && std::fabs(hardware) < 0x1p63L) {
      ASSERT_EQ(static_cast<std::int64_t>(x), static_cast<std::int64_t>(hardware)) << describe(x);
    }
  }
}

}  // namespace
}  // namespace mandel16
