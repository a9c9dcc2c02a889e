#pragma once

// The one rounding step shared by the own extended type and the decimal
// conversion: an exact magnitude, given as 128 bits and an exponent, rounded to
// nearest with ties to even to a binary format of a given precision and range,
// with its subnormals rounded at their own quantum.

#include <bit>
#include <cstdint>

#include "core/bit_cast.h"

namespace mandel16 {

using UInt128 = unsigned __int128;

inline int count_leading_zeros(UInt128 bits) {
  const auto high = static_cast<std::uint64_t>(bits >> 64);
  return high != 0 ? std::countl_zero(high)
                   : 64 + std::countl_zero(static_cast<std::uint64_t>(bits));
}

// A binary format as the rounding sees it: its precision, the exponent of its
// smallest quantum (that of its subnormals) and the exponent of its largest
// finite leading bit.
struct FormatLimits {
  int precision;
  int min_quantum_exponent;
  int max_exponent;
};

inline constexpr FormatLimits extended_limits{64, -16445, 16383};
inline constexpr FormatLimits double_limits{53, -1074, 1023};
inline constexpr FormatLimits float_limits{24, -149, 127};

// A rounded magnitude: `multiple` times 2^`quantum_exponent`, or infinite.
struct Rounded {
  std::uint64_t multiple;
  int quantum_exponent;
  bool infinite;
};

// Rounds the magnitude `bits` × 2^(`exponent` − 127) to the format. `bits` is
// nonzero; its lowest bit may stand for everything below it (a value known to
// be inexact keeps it set), so the callers leave at least two bits between it
// and the lowest bit the format keeps.
inline Rounded round_magnitude(UInt128 bits, int exponent, const FormatLimits& limits) {
  const int leading_zeros = count_leading_zeros(bits);
  bits <<= leading_zeros;
  exponent -= leading_zeros;
  // The value is now 1.f × 2^exponent with its leading bit at bit 127.
  int quantum_exponent = exponent - limits.precision + 1;
  if (quantum_exponent < limits.min_quantum_exponent)
    quantum_exponent = limits.min_quantum_exponent;
  const int kept = exponent - quantum_exponent + 1;   // at most the precision
  if (kept < 0) return {0, quantum_exponent, false};  // below half a quantum
  std::uint64_t multiple = 0;
  UInt128 rest = bits;  // the dropped part, aligned to bit 127
  if (kept > 0) {
    multiple = static_cast<std::uint64_t>(bits >> (128 - kept));
    rest = bits << kept;
  }
  constexpr UInt128 half = UInt128{1} << 127;
  if (rest > half || (rest == half && (multiple & 1) != 0)) {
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

// The bits of an IEEE interchange format with `fraction_bits` stored
// significand bits and `exponent_bits` exponent bits. The exponent field of a
// normal value counts from that of the subnormals, so the integer bit of the
// multiple carries into it.
inline std::uint64_t pack_interchange(bool negative, const Rounded& rounded, int fraction_bits,
                                      int exponent_bits) {
  const std::uint64_t sign = negative ? std::uint64_t{1} << (fraction_bits + exponent_bits) : 0;
  const std::uint64_t max_exponent_field = (std::uint64_t{1} << exponent_bits) - 1;
  if (rounded.infinite) return sign | (max_exponent_field << fraction_bits);
  if (rounded.multiple >> fraction_bits == 0) return sign | rounded.multiple;  // subnormal or zero
  const int bias = static_cast<int>(max_exponent_field >> 1);
  const int subnormal_quantum_exponent = 1 - bias - fraction_bits;
  const auto exponent_field =
      static_cast<std::uint64_t>(rounded.quantum_exponent - subnormal_quantum_exponent + 1);
  const std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;
  return sign | (exponent_field << fraction_bits) | (rounded.multiple & fraction_mask);
}

inline double pack_double(bool negative, const Rounded& rounded) {
  return bit_cast<double>(pack_interchange(negative, rounded, 52, 11));
}

inline float pack_float(bool negative, const Rounded& rounded) {
  return bit_cast<float>(static_cast<std::uint32_t>(pack_interchange(negative, rounded, 23, 8)));
}

}  // namespace mandel16
