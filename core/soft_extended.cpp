#include "core/soft_extended.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/binary_rounding.h"
#include "core/bit_cast.h"

namespace mandel16 {
namespace {

// Rounding to an integer: the quantum is 1, and no value of the format is too
// large (it is one already).
constexpr FormatLimits integer_limits{64, 0, std::numeric_limits<int>::max()};

SoftExtended infinity(bool negative) {
  return SoftExtended::from_fields(negative, SoftExtended::max_biased_exponent,
                                   SoftExtended::integer_bit);
}

// The NaN that an invalid operation gives on the hardware.
SoftExtended default_nan() {
  return SoftExtended::from_fields(true, SoftExtended::max_biased_exponent,
                                   SoftExtended::integer_bit | SoftExtended::quiet_bit);
}

SoftExtended quieted(SoftExtended nan) {
  return SoftExtended::from_fields(nan.negative(), nan.biased_exponent(),
                                   nan.significand() | SoftExtended::quiet_bit);
}

// A NaN operand passes on, quiet; of two, the one with the larger significand,
// as the x87 unit chooses (no result of the program depends on which NaN it is).
SoftExtended propagated_nan(SoftExtended a, SoftExtended b) {
  if (!a.is_nan()) return quieted(b);
  if (!b.is_nan()) return quieted(a);
  const std::uint64_t payload_a = a.significand() | SoftExtended::quiet_bit;
  const std::uint64_t payload_b = b.significand() | SoftExtended::quiet_bit;
  if (payload_a != payload_b) return quieted(payload_a > payload_b ? a : b);
  return quieted(a.negative() ? b : a);
}

SoftExtended pack_extended(bool negative, const Rounded& rounded) {
  if (rounded.infinite) return infinity(negative);
  if (rounded.multiple == 0) return SoftExtended::from_fields(negative, 0, 0);
  const int leading_zeros = std::countl_zero(rounded.multiple);
  const int exponent = rounded.quantum_exponent + 63 - leading_zeros;
  if (exponent < 1 - SoftExtended::exponent_bias) {
    // Subnormal: the quantum is the smallest one.
    return SoftExtended::from_fields(negative, 0,
                                     rounded.multiple << (rounded.quantum_exponent -
                                                          extended_limits.min_quantum_exponent));
  }
  return SoftExtended::from_fields(negative,
                                   static_cast<std::uint16_t>(exponent +
                                                              SoftExtended::exponent_bias),
                                   rounded.multiple << leading_zeros);
}

// The exact result `bits` × 2^(`exponent` − 127) of an operation, rounded to
// the format. Results in the normal range, nearly all of them, take the short
// way: the top 64 bits are the significand, the low 64 decide the rounding.
SoftExtended round_to_extended(bool negative, UInt128 bits, int exponent) {
  const int leading_zeros = count_leading_zeros(bits);
  const UInt128 normalised = bits << leading_zeros;
  int biased = exponent - leading_zeros + SoftExtended::exponent_bias;
  if (biased < 1 || biased >= SoftExtended::max_biased_exponent) [[unlikely]]
    return pack_extended(negative, round_magnitude(bits, exponent, extended_limits));
  std::uint64_t significand = static_cast<std::uint64_t>(normalised >> 64);
  const auto rest = static_cast<std::uint64_t>(normalised);
  constexpr std::uint64_t half = std::uint64_t{1} << 63;
  if (rest > half || (rest == half && (significand & 1) != 0)) {
    if (++significand == 0) {  // carried out: the next power of two
      significand = SoftExtended::integer_bit;
      if (++biased == SoftExtended::max_biased_exponent) return infinity(negative);
    }
  }
  return SoftExtended::from_fields(negative, static_cast<std::uint16_t>(biased), significand);
}

// A finite nonzero value as its significand (leading bit at bit 63) and the
// exponent of that bit.
struct Unpacked {
  std::uint64_t significand;
  int exponent;
};

Unpacked unpack(SoftExtended x) {
  const int biased = x.biased_exponent() == 0 ? 1 : x.biased_exponent();
  const int leading_zeros = std::countl_zero(x.significand());
  return {x.significand() << leading_zeros, biased - SoftExtended::exponent_bias - leading_zeros};
}

bool is_special(SoftExtended x) { return x.biased_exponent() == SoftExtended::max_biased_exponent; }

// The bits of the interchange format with `fraction_bits` stored significand
// bits and `exponent_bits` exponent bits nearest to x; a NaN stays a NaN, quiet,
// with the top bits of its payload. Values in the format's normal range take
// the short way.
template <int fraction_bits, int exponent_bits>
std::uint64_t narrowed_bits(SoftExtended x, const FormatLimits& limits) {
  constexpr int dropped_bits = 63 - fraction_bits;
  constexpr int bias = (1 << (exponent_bits - 1)) - 1;
  constexpr std::uint64_t max_exponent_field = (std::uint64_t{1} << exponent_bits) - 1;
  const std::uint64_t sign = x.negative() ? std::uint64_t{1} << (fraction_bits + exponent_bits) : 0;
  if (is_special(x)) [[unlikely]] {
    const std::uint64_t fraction =
        x.is_nan() ? (std::uint64_t{1} << (fraction_bits - 1)) |
                         ((x.significand() & ~SoftExtended::integer_bit) >> dropped_bits)
                   : 0;
    return sign | (max_exponent_field << fraction_bits) | fraction;
  }
  if (x.significand() == 0) return sign;
  const Unpacked u = unpack(x);
  if (u.exponent < 1 - bias || u.exponent > bias) [[unlikely]]
    return pack_interchange(x.negative(),
                            round_magnitude(static_cast<UInt128>(u.significand) << 64, u.exponent,
                                            limits),
                            fraction_bits, exponent_bits);
  std::uint64_t multiple = u.significand >> dropped_bits;
  const std::uint64_t rest = u.significand & ((std::uint64_t{1} << dropped_bits) - 1);
  constexpr std::uint64_t half = std::uint64_t{1} << (dropped_bits - 1);
  int exponent = u.exponent;
  if (rest > half || (rest == half && (multiple & 1) != 0)) {
    if (++multiple >> (fraction_bits + 1) != 0) {  // carried out: the next power of two
      multiple >>= 1;
      ++exponent;
    }
  }
  if (exponent > bias) return sign | (max_exponent_field << fraction_bits);
  const std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;
  return sign | (static_cast<std::uint64_t>(exponent + bias) << fraction_bits) |
         (multiple & fraction_mask);
}

}  // namespace

SoftExtended operator+(SoftExtended a, SoftExtended b) {
  if (is_special(a) || is_special(b)) [[unlikely]] {
    if (a.is_nan() || b.is_nan()) return propagated_nan(a, b);
    if (a.is_infinite() && b.is_infinite()) return a.negative() == b.negative() ? a : default_nan();
    return a.is_infinite() ? a : b;
  }
  if (b.is_zero()) {
    // x + 0 is x, and the two zeros add to +0 unless both are negative.
    if (a.is_zero()) return SoftExtended::from_fields(a.negative() && b.negative(), 0, 0);
    return a;
  }
  if (a.is_zero()) return b;
  Unpacked larger = unpack(a);
  Unpacked smaller = unpack(b);
  bool negative = a.negative();
  const bool subtract = a.negative() != b.negative();
  if (smaller.exponent > larger.exponent ||
      (smaller.exponent == larger.exponent && smaller.significand > larger.significand)) {
    std::swap(larger, smaller);
    negative = b.negative();
  }
  // The larger operand at bits 126 ... 63, with a bit of headroom for the carry;
  // the smaller one shifted right of it, its dropped bits gathered in bit 0.
  const UInt128 large_bits = static_cast<UInt128>(larger.significand) << 63;
  const int gap = std::min(larger.exponent - smaller.exponent, 127);
  const UInt128 small_aligned = static_cast<UInt128>(smaller.significand) << 63;
  const UInt128 small_kept = small_aligned >> gap;
  const UInt128 small_bits = small_kept | ((small_kept << gap) != small_aligned ? 1 : 0);
  const UInt128 sum = subtract ? large_bits - small_bits : large_bits + small_bits;
  if (sum == 0) return SoftExtended{};  // exact cancellation gives +0
  return round_to_extended(negative, sum, larger.exponent + 1);
}

SoftExtended operator*(SoftExtended a, SoftExtended b) {
  const bool negative = a.negative() != b.negative();
  if (is_special(a) || is_special(b)) [[unlikely]] {
    if (a.is_nan() || b.is_nan()) return propagated_nan(a, b);
    if (a.is_zero() || b.is_zero()) return default_nan();
    return infinity(negative);
  }
  if (a.is_zero() || b.is_zero()) return SoftExtended::from_fields(negative, 0, 0);
  const Unpacked x = unpack(a);
  const Unpacked y = unpack(b);
  const UInt128 product = static_cast<UInt128>(x.significand) * y.significand;
  return round_to_extended(negative, product, x.exponent + y.exponent + 1);
}

SoftExtended operator/(SoftExtended a, SoftExtended b) {
  const bool negative = a.negative() != b.negative();
  if (is_special(a) || is_special(b)) [[unlikely]] {
    if (a.is_nan() || b.is_nan()) return propagated_nan(a, b);
    if (a.is_infinite()) return b.is_infinite() ? default_nan() : infinity(negative);
    return SoftExtended::from_fields(negative, 0, 0);  // finite / infinity
  }
  if (b.is_zero()) return a.is_zero() ? default_nan() : infinity(negative);
  if (a.is_zero()) return SoftExtended::from_fields(negative, 0, 0);
  const Unpacked x = unpack(a);
  const Unpacked y = unpack(b);
  // Long division in two 64-bit digits: x × 2^127 / y, between 2^126 and 2^128,
  // with a nonzero remainder gathered in bit 0.
  const UInt128 high_dividend = static_cast<UInt128>(x.significand) << 63;
  const UInt128 high_quotient = high_dividend / y.significand;
  const UInt128 low_dividend = (high_dividend - high_quotient * y.significand) << 64;
  const UInt128 low_quotient = low_dividend / y.significand;
  const bool inexact = low_dividend - low_quotient * y.significand != 0;
  const UInt128 quotient = (high_quotient << 64) | low_quotient | (inexact ? 1 : 0);
  return round_to_extended(negative, quotient, x.exponent - y.exponent);
}

SoftExtended::operator double() const {
  return bit_cast<double>(narrowed_bits<52, 11>(*this, double_limits));
}

SoftExtended::operator float() const {
  return bit_cast<float>(static_cast<std::uint32_t>(narrowed_bits<23, 8>(*this, float_limits)));
}

SoftExtended nearbyint(SoftExtended x) {
  if (is_special(x) || x.significand() == 0) return is_special(x) && x.is_nan() ? quieted(x) : x;
  const Unpacked u = unpack(x);
  if (u.exponent >= 63) return x;  // no fraction bits
  return pack_extended(x.negative(), round_magnitude(static_cast<UInt128>(u.significand) << 64,
                                                     u.exponent, integer_limits));
}

std::int64_t SoftExtended::truncated_integer() const {
  if (is_special(*this) || significand() == 0) return 0;
  const Unpacked u = unpack(*this);
  if (u.exponent < 0) return 0;
  if (u.exponent >= 63)
    return std::numeric_limits<std::int64_t>::min();  // out of range, as the hardware says
  const auto magnitude = static_cast<std::int64_t>(u.significand >> (63 - u.exponent));
  return negative() ? -magnitude : magnitude;
}

}  // namespace mandel16
