// The own extended type against the x87 unit of this machine, bit for bit:
// every operation and conversion on millions of operands from adversarial
// classes (ties and near-ties of each rounding, subnormals of every width,
// overflow and underflow edges, exponent gaps and cancellation, powers of two,
// signed zeros, infinities and NaN) besides plain random ones. Any two NaNs
// count as equal; every other result must have the same ten bytes.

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

#ifndef MANDEL16_SOFT_EXTENDED_CASES
#define MANDEL16_SOFT_EXTENDED_CASES 10000000
#endif

static_assert(LDBL_MANT_DIG == 64, "the differential test needs the x87 extended format");

namespace mandel16 {
namespace {

constexpr long cases = MANDEL16_SOFT_EXTENDED_CASES;
using U128 = unsigned __int128;

// The constructions at compile time that constants rely on.
static_assert(SoftExtended(1.0) == SoftExtended(1));
static_assert(SoftExtended(-0.0).negative() && SoftExtended(-0.0) == SoftExtended(0));
static_assert(SoftExtended(0x1p-1074).biased_exponent() == 16383 - 1074);
static_assert(SoftExtended::from_fields(false, 16383 + 1023, ~std::uint64_t{0} << 10) > SoftExtended(DBL_MAX));
static_assert(-SoftExtended(2.5f) < SoftExtended(-2));

long double native(SoftExtended x) {
  long double result = 0;
  const std::uint64_t significand = x.significand();
  const std::uint16_t sign_exponent = static_cast<std::uint16_t>((x.negative() ? 0x8000 : 0) | x.biased_exponent());
  std::memcpy(&result, &significand, 8);
  std::memcpy(reinterpret_cast<char*>(&result) + 8, &sign_exponent, 2);
  return result;
}

std::string describe(SoftExtended x) {
  std::ostringstream out;
  out << (x.negative() ? "-" : "+") << std::hex << x.biased_exponent() << ":" << x.significand();
  return out.str();
}

std::string describe(long double x) {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;
  std::memcpy(&significand, &x, 8);
  std::memcpy(&sign_exponent, reinterpret_cast<const char*>(&x) + 8, 2);
  return describe(SoftExtended::from_fields(sign_exponent >> 15, sign_exponent & 0x7fff, significand));
}

::testing::AssertionResult same_value(SoftExtended own, long double hardware) {
  const long double own_native = native(own);
  if (std::isnan(own_native) && std::isnan(hardware)) return ::testing::AssertionSuccess();
  if (std::memcmp(&own_native, &hardware, 10) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "own " << describe(own) << ", hardware " << describe(hardware);
}

template <typename Float>
::testing::AssertionResult same_float(Float own, Float hardware) {
  if (std::isnan(own) && std::isnan(hardware)) return ::testing::AssertionSuccess();
  if (std::bit_cast<std::conditional_t<sizeof(Float) == 8, std::uint64_t, std::uint32_t>>(own) ==
      std::bit_cast<std::conditional_t<sizeof(Float) == 8, std::uint64_t, std::uint32_t>>(hardware))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hexfloat << "own " << own << ", hardware " << hardware;
}

// Operands of the classes above. Each class is a shape of significand and a
// range of exponents; a pair's second operand is often made from the first.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : engine_(seed) {}

  std::uint64_t bits() { return engine_(); }
  int integer(int low, int high) { return low + static_cast<int>(bits() % static_cast<std::uint64_t>(high - low + 1)); }
  bool one_in(int n) { return bits() % static_cast<std::uint64_t>(n) == 0; }

  // A significand with its integer bit: random, or with few significant bits
  // (whose sums and products fall exactly on or next to the rounding points),
  // or with runs of ones and zeros at the top and the bottom.
  std::uint64_t significand() {
    switch (integer(0, 4)) {
      case 0:
      case 1:
        return SoftExtended::integer_bit | bits();
      case 2: {  // few significant bits, the lowest one set
        const int length = integer(1, 64);
        return (SoftExtended::integer_bit | bits() | 1) >> (64 - length) << (64 - length);
      }
      case 3: {  // ones or zeros below a random top, then random low bits
        const int run = integer(1, 63);
        const std::uint64_t filler = one_in(2) ? ~std::uint64_t{0} >> (64 - run) : 0;
        return SoftExtended::integer_bit | (bits() & ~(~std::uint64_t{0} >> (64 - run))) | filler;
      }
      default:  // a power of two, or one unit from it
        return one_in(2) ? SoftExtended::integer_bit : (SoftExtended::integer_bit | (one_in(2) ? 1 : ~std::uint64_t{0}));
    }
  }

  // A leading-bit exponent near one of the edges, or anywhere.
  int exponent() {
    switch (integer(0, 9)) {
      case 0: return integer(-16382 - 70, -16382 + 70);  // extended subnormals and underflow
      case 1: return integer(16383 - 70, 16383);         // extended overflow
      case 2: return integer(-1074 - 12, -1022 + 2);     // double subnormals
      case 3: return integer(1020, 1024);                // double overflow
      case 4: return integer(-149 - 12, -126 + 2);       // float subnormals
      case 5: return integer(124, 128);                  // float overflow
      case 6: return integer(-16382, 16383);
      default: return integer(-80, 80);
    }
  }

  SoftExtended finite() {
    const bool negative = one_in(2);
    if (one_in(40)) return SoftExtended::from_fields(negative, 0, 0);
    return with_exponent(negative, exponent(), significand());
  }

  SoftExtended any() {
    if (one_in(200)) return special();
    return finite();
  }

  SoftExtended special() {
    const bool negative = one_in(2);
    switch (integer(0, 3)) {
      case 0: return SoftExtended::from_fields(negative, 0x7fff, SoftExtended::integer_bit);
      case 1: return SoftExtended::from_fields(negative, 0x7fff, SoftExtended::integer_bit | SoftExtended::quiet_bit | (bits() >> 2));
      case 2: return SoftExtended::from_fields(negative, 0x7fff, SoftExtended::integer_bit | ((bits() >> 2) | 1));
      default: return SoftExtended::from_fields(negative, 0, 0);
    }
  }

  // A second operand: independent, or at a chosen gap of exponents from the
  // first (alignment, cancellation, the sticky bits), or a near copy of it.
  SoftExtended partner(SoftExtended first) {
    if (first.is_nan() || first.is_infinite() || first.is_zero() || one_in(3)) return any();
    const int first_exponent = leading_exponent(first);
    const bool negative = one_in(2);
    switch (integer(0, 3)) {
      case 0: {
        static constexpr int gaps[] = {0, 1, 2, 62, 63, 64, 65, 66, 126, 127, 128, 129};
        const int gap = gaps[integer(0, 11)] * (one_in(2) ? 1 : -1);
        return with_exponent(negative, first_exponent - gap, significand());
      }
      case 1: {  // the same significand, one or two units away
        const std::uint64_t step = static_cast<std::uint64_t>(integer(-2, 2));
        return with_exponent(negative, first_exponent - integer(0, 1), normalised(first).significand() + step);
      }
      case 2:
        return with_exponent(negative, integer(-16445, 16383) - first_exponent, significand());
      default:
        return with_exponent(negative, first_exponent - integer(-100, 100), significand());
    }
  }

  // The value ±significand × 2^(exponent − 63), with the leading bit at
  // `exponent`; below the normal range the significand loses its low bits, and
  // beyond the range the result is the largest finite value.
  static SoftExtended with_exponent(bool negative, int exponent, std::uint64_t significand) {
    significand |= SoftExtended::integer_bit;
    if (exponent > 16383) return SoftExtended::from_fields(negative, 0x7ffe, ~std::uint64_t{0});
    if (exponent >= -16382) return SoftExtended::from_fields(negative, static_cast<std::uint16_t>(exponent + 16383), significand);
    const int shift = -16382 - exponent;
    return SoftExtended::from_fields(negative, 0, shift >= 64 ? 1 : significand >> shift);
  }

  static int leading_exponent(SoftExtended x) {
    const int biased = x.biased_exponent() == 0 ? 1 : x.biased_exponent();
    return biased - 16383 - std::countl_zero(x.significand());
  }
  static SoftExtended normalised(SoftExtended x) {
    return SoftExtended::from_fields(false, 1, x.significand() << std::countl_zero(x.significand()));
  }

 private:
  std::mt19937_64 engine_;
};

// A dividend that makes the quotient by `divisor` fall within a unit of the
// 66th bit of a midpoint between two neighbouring 64-bit quotients.
SoftExtended near_midpoint_dividend(Operands& operands, SoftExtended divisor) {
  const std::uint64_t quotient = SoftExtended::integer_bit | operands.bits();
  const std::uint64_t d = Operands::normalised(divisor).significand();
  // (quotient + 1/2) × d, its top 64 bits as the dividend's significand.
  const U128 product = static_cast<U128>(quotient) * d + (d >> 1);
  const int leading_zeros = product >> 127 != 0 ? 0 : 1;
  const auto dividend = static_cast<std::uint64_t>((product << leading_zeros) >> 64);
  const int exponent = Operands::leading_exponent(divisor) + operands.integer(-200, 200) + 1 - leading_zeros;
  return Operands::with_exponent(operands.one_in(2), exponent, dividend);
}

// Runs `check` on `count` operand pairs and stops at the first mismatch,
// naming the operands.
template <typename Check>
void for_pairs(std::uint64_t seed, long count, Check check) {
  Operands operands(seed);
  for (long i = 0; i < count; ++i) {
    const SoftExtended a = operands.any();
    const SoftExtended b = operands.partner(a);
    const auto result = check(a, b);
    ASSERT_TRUE(result) << "operands " << describe(a) << " and " << describe(b) << " (case " << i << ")";
  }
}

TEST(SoftExtendedArithmetic, AdditionAndSubtractionMatchTheHardware) {
  for_pairs(1, cases, [](SoftExtended a, SoftExtended b) {
    auto sum = same_value(a + b, native(a) + native(b));
    if (!sum) return sum << " in the sum";
    auto difference = same_value(a - b, native(a) - native(b));
    if (!difference) difference << " in the difference";
    return difference;
  });
}

TEST(SoftExtendedArithmetic, MultiplicationMatchesTheHardware) {
  for_pairs(2, cases, [](SoftExtended a, SoftExtended b) { return same_value(a * b, native(a) * native(b)); });
}

TEST(SoftExtendedArithmetic, DivisionMatchesTheHardware) {
  for_pairs(3, cases / 2, [](SoftExtended a, SoftExtended b) { return same_value(a / b, native(a) / native(b)); });
  Operands operands(4);
  for (long i = 0; i < cases / 2; ++i) {
    const SoftExtended divisor = operands.finite();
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
    const bool own[] = {a == b, a != b, a < b, a <= b, a > b, a >= b};
    const bool hardware[] = {x == y, x != y, x < y, x <= y, x > y, x >= y};
    for (int i = 0; i < 6; ++i)
      if (own[i] != hardware[i]) return ::testing::AssertionFailure() << "comparison " << i;
    return ::testing::AssertionSuccess();
  });
}

TEST(SoftExtendedArithmetic, SignFunctionsMatchTheLibrary) {
  for_pairs(6, cases / 4, [](SoftExtended a, SoftExtended b) {
    const long double x = native(a);
    const long double y = native(b);
    if (signbit(a) != std::signbit(x) || isnan(a) != std::isnan(x) || isfinite(a) != std::isfinite(x) ||
        isinf(a) != std::isinf(x))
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
  const std::uint64_t half = std::uint64_t{1} << (dropped_bits - 1);
  static constexpr std::int64_t offsets[] = {0, 1, -1};
  std::uint64_t significand = operands.significand() >> dropped_bits << dropped_bits;
  significand += operands.one_in(4) ? operands.bits() & ((half << 1) - 1)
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
      const int exponent = to_double ? operands.integer(-1080, 1024) : operands.integer(-155, 128);
      const int normal_dropped = to_double ? 11 : 40;
      const int subnormal_extra = std::max(0, (to_double ? -1022 : -126) - exponent);
      x = near_narrow_midpoint(operands, std::min(63, normal_dropped + subnormal_extra), exponent);
    }
    const double own_double = static_cast<double>(x);
    const double hardware_double = static_cast<double>(native(x));
    ASSERT_TRUE(same_float(own_double, hardware_double)) << describe(x);
    ASSERT_TRUE(same_float(static_cast<float>(x), static_cast<float>(native(x)))) << describe(x);
    if (std::isfinite(hardware_double) && (x.significand() & 0x7ff) == 0x400) ++double_ties;
  }
  // The tie class does produce ties.
  EXPECT_GT(double_ties, cases / 100);
}

TEST(SoftExtendedConversions, FromDoubleFloatAndIntegersAreExact) {
  Operands operands(8);
  for (long i = 0; i < cases / 2; ++i) {
    const std::uint64_t bits = operands.one_in(2) ? operands.bits() : operands.bits() >> operands.integer(0, 63);
    const double d = std::bit_cast<double>(bits);
    ASSERT_TRUE(same_value(SoftExtended(d), static_cast<long double>(d))) << std::hexfloat << d;
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    ASSERT_TRUE(same_value(SoftExtended(f), static_cast<long double>(f))) << std::hexfloat << f;
    const auto signed_integer = static_cast<std::int64_t>(bits);
    ASSERT_TRUE(same_value(SoftExtended(signed_integer), static_cast<long double>(signed_integer))) << signed_integer;
    ASSERT_TRUE(same_value(SoftExtended(bits), static_cast<long double>(bits))) << bits;
    const auto small = static_cast<int>(bits);
    ASSERT_TRUE(same_value(SoftExtended(small), static_cast<long double>(small))) << small;
  }
  for (const std::int64_t edge : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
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
        const SoftExtended halves[] = {SoftExtended::from_fields(negative, 16382, SoftExtended::integer_bit),
                                       SoftExtended::from_fields(negative, 16382, SoftExtended::integer_bit | 1),
                                       SoftExtended::from_fields(negative, 16381, ~std::uint64_t{0})};
        x = halves[operands.integer(0, 2)];
      } else {
        x = exponent >= 63 ? Operands::with_exponent(negative, exponent, operands.significand())
                           : near_narrow_midpoint(operands, 63 - exponent, exponent);
      }
    }
    ASSERT_TRUE(same_value(nearbyint(x), std::nearbyint(native(x)))) << describe(x);
    ASSERT_TRUE(same_value(rint(x), std::rint(native(x)))) << describe(x);
    const long double hardware = native(x);
    if (std::isfinite(hardware) && std::fabs(hardware) < 0x1p63L) {
      ASSERT_EQ(static_cast<std::int64_t>(x), static_cast<std::int64_t>(hardware)) << describe(x);
    }
  }
}

}  // namespace
}  // namespace mandel16
