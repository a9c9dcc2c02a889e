#pragma once

// The 80-bit extended format done in integer arithmetic, for machines whose
// long double is not that format: a sign, a 15-bit biased exponent and a 64-bit
// significand with an explicit integer bit, with the format's subnormals,
// infinities and NaN. Every operation rounds its exact result once to a 64-bit
// significand, to nearest with ties to even, so that the values are bit for bit
// those of the x87 unit with its precision set to 64 bits.
//
// The fields sit as the x87 unit stores them in memory (the significand in the
// first eight bytes, sign and exponent in the next two), so that the first ten
// bytes of both representations can be compared directly.

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>

#include "core/bit_cast.h"

namespace mandel16 {

class SoftExtended {
 public:
  static constexpr int exponent_bias = 16383;
  static constexpr std::uint16_t max_biased_exponent = 0x7fff;
  static constexpr std::uint64_t integer_bit = std::uint64_t{1} << 63;
  static constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 62;

  // Positive zero.
  constexpr SoftExtended() = default;

  // Exact conversions, implicit as between the built-in floating types: every
  // float, double and integer of up to 64 bits is a value of the format.
  template <std::integral T>
    requires(sizeof(T) <= sizeof(std::uint64_t))
  constexpr SoftExtended(T value) {
    const bool negative = value < 0;
    // The magnitude is formed in unsigned arithmetic so that the most negative
    // value has one too.
    const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                             : static_cast<std::uint64_t>(value);
    *this = from_magnitude(negative, magnitude);
  }
  constexpr SoftExtended(double value) : SoftExtended(from_double(value)) {}
  constexpr SoftExtended(float value) : SoftExtended(from_float(value)) {}
  // A long double literal means another format: it has to be spelt out as
  // fields or as a double.
  SoftExtended(long double) = delete;

  // The value with the given fields, for constants that are no double, such as
  // the midpoint between the largest double and 2^1024. The fields are those of
  // a value of the format (the integer bit set unless the exponent is 0, and
  // clear when it is 0).
  static constexpr SoftExtended from_fields(bool negative, std::uint16_t biased_exponent,
                                            std::uint64_t significand) {
    SoftExtended result;
    result.significand_ = significand;
    result.sign_exponent_ = static_cast<std::uint16_t>((negative ? 0x8000u : 0u) |
                                                       (biased_exponent & max_biased_exponent));
    return result;
  }

  constexpr bool negative() const { return (sign_exponent_ & 0x8000u) != 0; }
  constexpr std::uint16_t biased_exponent() const { return sign_exponent_ & max_biased_exponent; }
  constexpr std::uint64_t significand() const { return significand_; }

  constexpr bool is_nan() const {
    return biased_exponent() == max_biased_exponent && (significand_ & ~integer_bit) != 0;
  }
  constexpr bool is_infinite() const {
    return biased_exponent() == max_biased_exponent && (significand_ & ~integer_bit) == 0;
  }
  constexpr bool is_zero() const { return biased_exponent() == 0 && significand_ == 0; }

  // Each correctly rounded to float or double, once: ties to even, subnormal
  // results rounded at their own precision, infinity beyond the range.
  explicit operator float() const;
  explicit operator double() const;
  // Truncation towards zero, as a cast of a floating value does; the value must
  // fit the integer type.
  template <std::integral T>
    requires(sizeof(T) <= sizeof(std::int64_t))
  explicit operator T() const { return static_cast<T>(truncated_integer()); }

  constexpr SoftExtended operator-() const {
    SoftExtended result = *this;
    result.sign_exponent_ ^= 0x8000u;
    return result;
  }

  friend SoftExtended operator+(SoftExtended a, SoftExtended b);
  friend SoftExtended operator-(SoftExtended a, SoftExtended b) { return a + -b; }
  friend SoftExtended operator*(SoftExtended a, SoftExtended b);
  friend SoftExtended operator/(SoftExtended a, SoftExtended b);
  SoftExtended& operator+=(SoftExtended other) { return *this = *this + other; }
  SoftExtended& operator-=(SoftExtended other) { return *this = *this - other; }
  SoftExtended& operator*=(SoftExtended other) { return *this = *this * other; }
  SoftExtended& operator/=(SoftExtended other) { return *this = *this / other; }

  // IEEE comparisons: a NaN is unordered with everything, the two zeros are equal.
  friend constexpr bool operator==(SoftExtended a, SoftExtended b) {
    return a <=> b == std::partial_ordering::equivalent;
  }
  friend constexpr std::partial_ordering operator<=>(SoftExtended a, SoftExtended b) {
    if (a.is_nan() || b.is_nan()) return std::partial_ordering::unordered;
    if (a.is_zero() && b.is_zero()) return std::partial_ordering::equivalent;
    if (a.negative() != b.negative())
      return a.negative() ? std::partial_ordering::less : std::partial_ordering::greater;
    // Within one sign the fields order the magnitudes: subnormals have exponent
    // 0 and a significand below the integer bit.
    const unsigned __int128 magnitude_a =
        (static_cast<unsigned __int128>(a.biased_exponent()) << 64) | a.significand_;
    const unsigned __int128 magnitude_b =
        (static_cast<unsigned __int128>(b.biased_exponent()) << 64) | b.significand_;
    if (magnitude_a == magnitude_b) return std::partial_ordering::equivalent;
    return (magnitude_a < magnitude_b) != a.negative() ? std::partial_ordering::less
                                                       : std::partial_ordering::greater;
  }

 private:
  static constexpr SoftExtended from_magnitude(bool negative, std::uint64_t magnitude) {
    if (magnitude == 0) return from_fields(negative, 0, 0);
    const int leading_zeros = std::countl_zero(magnitude);
    return from_fields(negative, static_cast<std::uint16_t>(exponent_bias + 63 - leading_zeros),
                       magnitude << leading_zeros);
  }

  // A binary interchange format's bits (`fraction_bits` stored significand
  // bits, exponent bias `bias`) as an extended value; a signalling NaN becomes
  // quiet, as loading it does on the hardware.
  static constexpr SoftExtended from_interchange(bool negative, unsigned exponent,
                                                 std::uint64_t fraction, int fraction_bits,
                                                 unsigned max_exponent, int bias) {
    if (exponent == max_exponent) {
      const std::uint64_t payload = fraction << (63 - fraction_bits);
      return from_fields(negative, max_biased_exponent,
                         integer_bit | (fraction == 0 ? 0 : quiet_bit | payload));
    }
    if (exponent == 0) {
      if (fraction == 0) return from_fields(negative, 0, 0);
      // Subnormal in the narrow format, normal here.
      const int leading_zeros = std::countl_zero(fraction);
      const int leading_bit_exponent = 1 - bias - fraction_bits + (63 - leading_zeros);
      return from_fields(negative, static_cast<std::uint16_t>(exponent_bias + leading_bit_exponent),
                         fraction << leading_zeros);
    }
    return from_fields(negative,
                       static_cast<std::uint16_t>(static_cast<int>(exponent) - bias +
                                                  exponent_bias),
                       integer_bit | (fraction << (63 - fraction_bits)));
  }
  static constexpr SoftExtended from_double(double value) {
    const auto bits = bit_cast<std::uint64_t>(value);
    return from_interchange((bits >> 63) != 0, static_cast<unsigned>((bits >> 52) & 0x7ff),
                            bits & ((std::uint64_t{1} << 52) - 1), 52, 0x7ff, 1023);
  }
  static constexpr SoftExtended from_float(float value) {
    const auto bits = bit_cast<std::uint32_t>(value);
    return from_interchange((bits >> 31) != 0, (bits >> 23) & 0xff, bits & ((1u << 23) - 1), 23,
                            0xff, 127);
  }

  std::int64_t truncated_integer() const;

  std::uint64_t significand_ = 0;
  std::uint16_t sign_exponent_ = 0;
};

// The standard library's names for the functions the program applies to its
// extended values, found by argument-dependent lookup.
constexpr bool signbit(SoftExtended x) { return x.negative(); }
constexpr bool isnan(SoftExtended x) { return x.is_nan(); }
constexpr bool isinf(SoftExtended x) { return x.is_infinite(); }
constexpr bool isfinite(SoftExtended x) {
  return x.biased_exponent() != SoftExtended::max_biased_exponent;
}
constexpr SoftExtended fabs(SoftExtended x) { return x.negative() ? -x : x; }
constexpr SoftExtended copysign(SoftExtended magnitude, SoftExtended sign) {
  return sign.negative() ? -fabs(magnitude) : fabs(magnitude);
}
// The nearest integer, ties to even, still an extended value (the sign of a
// zero result is the operand's).
SoftExtended nearbyint(SoftExtended x);
inline SoftExtended rint(SoftExtended x) { return nearbyint(x); }

}  // namespace mandel16
