#include "core/soft_extended.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <utility>

namespace mandel16 {
namespace {

using U128 = unsigned __int128;

constexpr U128 top_bit = U128{1} << 127;

// A binary format as the rounding sees it: its precision, the exponent of its
// smallest quantum (that of its subnormals) and the exponent of its largest
// finite leading bit.
struct FormatLimits {
  int precision;
  int min_quantum_exponent;
  int max_exponent;
};

constexpr FormatLimits extended_limits{64, -16445, 16383};
constexpr FormatLimits double_limits{53, -1074, 1023};
constexpr FormatLimits float_limits{24, -149, 127};
// Rounding to an integer: the quantum is 1, and no value of the format is too
// large (it is one already).
constexpr FormatLimits integer_limits{64, 0, std::numeric_limits<int>::max()};

// A rounded magnitude: `multiple` times 2^`quantum_exponent`, or infinite.
struct Rounded {
  std::uint64_t multiple;
  int quantum_exponent;
  bool infinite;
};

// Rounds the magnitude `bits` × 2^(`exponent` − 127), to nearest with ties to
// even, to the given format. `bits` is nonzero; its lowest bit may stand for
// everything below it (a value known to be inexact keeps it set): the callers
// leave at least two bits between it and the lowest kept bit.
Rounded round_magnitude(U128 bits, int exponent, const FormatLimits& limits) {
  const int leading_zeros = bits >> 64 != 0 ? std::countl_zero(static_cast<std::uint64_t>(bits >> 64))
                                            : 64 + std::countl_zero(static_cast<std::uint64_t>(bits));
  bits <<= leading_zeros;
  exponent -= leading_zeros;
  // The value is now 1.f × 2^exponent with its leading bit at bit 127.
  int quantum_exponent = exponent - limits.precision + 1;
  if (quantum_exponent < limits.min_quantum_exponent) quantum_exponent = limits.min_quantum_exponent;
  const int kept = exponent - quantum_exponent + 1;  // at most the precision
  if (kept < 0) return {0, quantum_exponent, false};  // below half a quantum
  std::uint64_t multiple = 0;
  U128 rest = bits;  // the dropped part, aligned to bit 127
  if (kept > 0) {
    multiple = static_cast<std::uint64_t>(bits >> (128 - kept));
    rest = bits << kept;
  }
  if (rest > top_bit || (rest == top_bit && (multiple & 1) != 0)) {
    // A carry out of a full significand makes it the next power of two.
    const std::uint64_t full = ~std::uint64_t{0} >> (64 - limits.precision);
    if (kept == limits.precision && multiple == full) {
      multiple = std::uint64_t{1} << (limits.precision - 1);
      ++quantum_exponent;
    } else {
      ++multiple;
    }
  }
  if (multiple != 0 && quantum_exponent + 63 - std::countl_zero(multiple) > limits.max_exponent)
    return {0, 0, true};
  return {multiple, quantum_exponent, false};
}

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

// The bits of an IEEE interchange format with `fraction_bits` stored
// significand bits: the exponent field of a normal value is the one above that
// of the subnormals, so the integer bit of the multiple carries into it.
std::uint64_t pack_interchange(bool negative, const Rounded& rounded, int fraction_bits, int exponent_bits) {
  const std::uint64_t sign = negative ? std::uint64_t{1} << (fraction_bits + exponent_bits) : 0;
  const std::uint64_t max_exponent = (std::uint64_t{1} << exponent_bits) - 1;
  if (rounded.infinite) return sign | (max_exponent << fraction_bits);
  const int bias = static_cast<int>(max_exponent >> 1);
  const int subnormal_quantum = 1 - bias - fraction_bits;
  const std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;
  if (rounded.multiple >> fraction_bits == 0) return sign | rounded.multiple;  // subnormal or zero
  const auto exponent_field = static_cast<std::uint64_t>(rounded.quantum_exponent - subnormal_quantum + 1);
  return sign | (exponent_field << fraction_bits) | (rounded.multiple & fraction_mask);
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
  const U128 large_bits = static_cast<U128>(larger.significand) << 63;
  const int gap = larger.exponent - smaller.exponent;
  U128 small_bits = static_cast<U128>(smaller.significand) << 63;
  if (gap >= 127) {
    small_bits = 1;
  } else if (gap > 0) {
    const bool dropped = (small_bits & ((U128{1} << gap) - 1)) != 0;
    small_bits = (small_bits >> gap) | (dropped ? 1 : 0);
  }
  const U128 sum = subtract ? large_bits - small_bits : large_bits + small_bits;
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
  const U128 product = static_cast<U128>(x.significand) * y.significand;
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
  const U128 high_dividend = static_cast<U128>(x.significand) << 63;
  const U128 high_quotient = high_dividend / y.significand;
  const U128 low_dividend = (high_dividend - high_quotient * y.significand) << 64;
  const U128 low_quotient = low_dividend / y.significand;
  const bool inexact = low_dividend - low_quotient * y.significand != 0;
  const U128 quotient = (high_quotient << 64) | low_quotient | (inexact ? 1 : 0);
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
  return std::bit_cast<double>(pack_interchange(
      negative(), round_magnitude(static_cast<U128>(x.significand) << 64, x.exponent, double_limits), 52, 11));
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
  return std::bit_cast<float>(static_cast<std::uint32_t>(pack_interchange(
      negative(), round_magnitude(static_cast<U128>(x.significand) << 64, x.exponent, float_limits), 23, 8)));
}

SoftExtended nearbyint(SoftExtended x) {
  if (is_special(x) || x.significand() == 0) return is_special(x) && x.is_nan() ? quieted(x) : x;
  const Unpacked u = unpack(x);
  if (u.exponent >= 63) return x;  // no fraction bits
  return pack_extended(x.negative(),
                       round_magnitude(static_cast<U128>(u.significand) << 64, u.exponent, integer_limits));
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
