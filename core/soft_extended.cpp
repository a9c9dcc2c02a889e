#include "core/soft_extended.h"

#include "core/binary_rounding.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <utility>

namespace mandel16 {
namespace {

// Rounding to an integer: the quantum is 1, and no value of the format is too
// large (it is one already).
constexpr FormatLimits integer_limits{64, 0, std::numeric_limits<int>::max()};

SoftExtended infinity(bool negative) {
  return SoftExtended::from_fields(negative, SoftExtended::max_biased_exponent, SoftExtended::integer_bit);
}

// The NaN that an invalid operation gives on the hardware.
SoftExtended default_nan() {
  return SoftExtended::from_fields(true, SoftExtended::max_biased_exponent,
                                   SoftExtended::integer_bit | SoftExtended::quiet_bit);
}

SoftExtended quieted(SoftExtended nan) {
  return SoftExtended::from_fields(nan.negative(), nan.biased_exponent(), nan.significand() | SoftExtended::quiet_bit);
}

// A NaN operand passes on, quiet; of two, the one with the larger significand,
// as the hardware chooses.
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
                                     rounded.multiple << (rounded.quantum_exponent - extended_limits.min_quantum_exponent));
  }
  return SoftExtended::from_fields(negative, static_cast<std::uint16_t>(exponent + SoftExtended::exponent_bias),
                                   rounded.multiple << leading_zeros);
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
  const int gap = larger.exponent - smaller.exponent;
  UInt128 small_bits = static_cast<UInt128>(smaller.significand) << 63;
  if (gap >= 127) {
    small_bits = 1;
  } else if (gap > 0) {
    const bool dropped = (small_bits & ((UInt128{1} << gap) - 1)) != 0;
    small_bits = (small_bits >> gap) | (dropped ? 1 : 0);
  }
  const UInt128 sum = subtract ? large_bits - small_bits : large_bits + small_bits;
  if (sum == 0) return SoftExtended{};  // exact cancellation gives +0
  return pack_extended(negative, round_magnitude(sum, larger.exponent + 1, extended_limits));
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
  return pack_extended(negative, round_magnitude(product, x.exponent + y.exponent + 1, extended_limits));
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
  return pack_extended(negative, round_magnitude(quotient, x.exponent - y.exponent, extended_limits));
}

SoftExtended::operator double() const {
  if (is_nan()) {
    const std::uint64_t payload = (significand() & ~integer_bit) >> 11;
    return std::bit_cast<double>((negative() ? std::uint64_t{1} << 63 : 0) | (std::uint64_t{0x7ff} << 52) |
                                 (std::uint64_t{1} << 51) | payload);
  }
  if (is_infinite()) return negative() ? -std::numeric_limits<double>::infinity()
                                       : std::numeric_limits<double>::infinity();
  if (significand() == 0) return negative() ? -0.0 : 0.0;
  const Unpacked x = unpack(*this);
  return pack_double(negative(), round_magnitude(static_cast<UInt128>(x.significand) << 64, x.exponent, double_limits));
}

SoftExtended::operator float() const {
  if (is_nan()) {
    const auto payload = static_cast<std::uint32_t>((significand() & ~integer_bit) >> 40);
    return std::bit_cast<float>((negative() ? 1u << 31 : 0u) | (0xffu << 23) | (1u << 22) | payload);
  }
  if (is_infinite()) return negative() ? -std::numeric_limits<float>::infinity()
                                       : std::numeric_limits<float>::infinity();
  if (significand() == 0) return negative() ? -0.0f : 0.0f;
  const Unpacked x = unpack(*this);
  return pack_float(negative(), round_magnitude(static_cast<UInt128>(x.significand) << 64, x.exponent, float_limits));
}

SoftExtended nearbyint(SoftExtended x) {
  if (is_special(x) || x.significand() == 0) return is_special(x) && x.is_nan() ? quieted(x) : x;
  const Unpacked u = unpack(x);
  if (u.exponent >= 63) return x;  // no fraction bits
  return pack_extended(x.negative(),
                       round_magnitude(static_cast<UInt128>(u.significand) << 64, u.exponent, integer_limits));
}

std::int64_t SoftExtended::truncated_integer() const {
  if (is_special(*this) || significand() == 0) return 0;
  const Unpacked u = unpack(*this);
  if (u.exponent < 0) return 0;
  if (u.exponent >= 63) return std::numeric_limits<std::int64_t>::min();  // out of range, as the hardware says
  const auto magnitude = static_cast<std::int64_t>(u.significand >> (63 - u.exponent));
  return negative() ? -magnitude : magnitude;
}

}  // namespace mandel16
