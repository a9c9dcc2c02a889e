#pragma once

#include <bit>
#include <cstdint>
#include <random>

#include "core/soft_extended.h"

namespace mandel16::test {

// Operands of adversarial classes: ties and near-ties of each rounding,
// subnormals of every width, overflow and underflow edges, exponent gaps and
// cancellation, powers of two, signed zeros, infinities and NaN, besides plain
// random ones. Each class is a shape of significand and a range of exponents;
// a pair's second operand is often made from the first. Every draw is a
// statement of its own, so that the sequence is the same with any compiler.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : engine_(seed) {}

  std::uint64_t bits() { return engine_(); }
  int integer(int low, int high) {
    return low + static_cast<int>(bits() % static_cast<std::uint64_t>(high - low + 1));
  }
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
        return one_in(2) ? SoftExtended::integer_bit
                         : (SoftExtended::integer_bit | (one_in(2) ? 1 : ~std::uint64_t{0}));
    }
  }

  // A leading-bit exponent near one of the edges, or anywhere.
  int exponent() {
    switch (integer(0, 9)) {
      case 0:
        return integer(-16382 - 70, -16382 + 70);  // extended subnormals and underflow
      case 1:
        return integer(16383 - 70, 16383);  // extended overflow
      case 2:
        return integer(-1074 - 12, -1022 + 2);  // double subnormals
      case 3:
        return integer(1020, 1024);  // double overflow
      case 4:
        return integer(-149 - 12, -126 + 2);  // float subnormals
      case 5:
        return integer(124, 128);  // float overflow
      case 6:
        return integer(-16382, 16383);
      default:
        return integer(-80, 80);
    }
  }

  SoftExtended finite() {
    const bool negative = one_in(2);
    if (one_in(40)) return SoftExtended::from_fields(negative, 0, 0);
    const int leading = exponent();
    return with_exponent(negative, leading, significand());
  }

  SoftExtended any() {
    if (one_in(200)) return special();
    return finite();
  }

  SoftExtended special() {
    const bool negative = one_in(2);
    switch (integer(0, 3)) {
      case 0:
        return SoftExtended::from_fields(negative, 0x7fff, SoftExtended::integer_bit);
      case 1:
        return SoftExtended::from_fields(negative, 0x7fff,
                                         SoftExtended::integer_bit | SoftExtended::quiet_bit |
                                             (bits() >> 2));
      case 2:
        return SoftExtended::from_fields(negative, 0x7fff,
                                         SoftExtended::integer_bit | ((bits() >> 2) | 1));
      default:
        return SoftExtended::from_fields(negative, 0, 0);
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
        return with_exponent(negative, first_exponent - integer(0, 1),
                             normalised(first).significand() + step);
      }
      case 2: {  // products and quotients near the ends of the range
        const int target = integer(-16445, 16383);
        return with_exponent(negative, target - first_exponent, significand());
      }
      default: {
        const int gap = integer(-100, 100);
        return with_exponent(negative, first_exponent - gap, significand());
      }
    }
  }

  // The value ±significand × 2^(exponent − 63), with the leading bit at
  // `exponent`; below the normal range the significand loses its low bits, and
  // beyond the range the result is the largest finite value.
  static SoftExtended with_exponent(bool negative, int exponent, std::uint64_t significand) {
    significand |= SoftExtended::integer_bit;
    if (exponent > 16383) return SoftExtended::from_fields(negative, 0x7ffe, ~std::uint64_t{0});
    if (exponent >= -16382)
      return SoftExtended::from_fields(negative, static_cast<std::uint16_t>(exponent + 16383),
                                       significand);
    const int shift = -16382 - exponent;
    return SoftExtended::from_fields(negative, 0, shift >= 64 ? 1 : significand >> shift);
  }

  static int leading_exponent(SoftExtended x) {
    const int biased = x.biased_exponent() == 0 ? 1 : x.biased_exponent();
    return biased - 16383 - std::countl_zero(x.significand());
  }
  static SoftExtended normalised(SoftExtended x) {
    return SoftExtended::from_fields(false, 1,
                                     x.significand() << std::countl_zero(x.significand()));
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace mandel16::test
