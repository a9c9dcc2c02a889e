#include "core/decimal_conversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "core/binary_rounding.h"

namespace mandel16 {
namespace {

// Beyond these powers of ten every nonzero number of up to 20 digits is out
// of the range of a double (and so of a float), or below half its smallest
// subnormal; inside them the exact arithmetic below stays within its limbs.
constexpr int largest_power_in_range = 330;
constexpr int smallest_power_in_range = -400;

// A nonnegative integer of up to 24 limbs of 64 bits, least significant first,
// enough for 10^330 × 2^64 and for 5^400 × 2^66.
class BigInteger {
 public:
  explicit BigInteger(std::uint64_t value) {
    limbs_[0] = value;
    size_ = value != 0 ? 1 : 0;
  }

  void multiply(std::uint64_t factor) {
    if (factor == 0) {
      size_ = 0;
      return;
    }
    std::uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      const UInt128 product = static_cast<UInt128>(limbs_[i]) * factor + carry;
      limbs_[i] = static_cast<std::uint64_t>(product);
      carry = static_cast<std::uint64_t>(product >> 64);
    }
    if (carry != 0) limbs_[size_++] = carry;
  }

  // Multiplies by base^exponent, a limb's worth of powers at a time.
  void multiply_by_power(std::uint64_t base, int exponent, std::uint64_t largest_limb_power,
                         int per_limb) {
    for (; exponent >= per_limb; exponent -= per_limb) multiply(largest_limb_power);
    std::uint64_t rest = 1;
    for (; exponent > 0; --exponent) rest *= base;
    multiply(rest);
  }

  int bit_length() const {
    if (size_ == 0) return 0;
    return 64 * size_ - std::countl_zero(limbs_[size_ - 1]);
  }

  void shift_left(int bits) {
    const int limb_shift = bits / 64;
    const int bit_shift = bits % 64;
    if (bit_shift != 0) {
      std::uint64_t carry = 0;
      for (int i = 0; i < size_; ++i) {
        const std::uint64_t limb = limbs_[i];
        limbs_[i] = (limb << bit_shift) | carry;
        carry = limb >> (64 - bit_shift);
      }
      if (carry != 0) limbs_[size_++] = carry;
    }
    if (limb_shift != 0 && size_ != 0) {
      std::copy_backward(limbs_.begin(), limbs_.begin() + size_,
                         limbs_.begin() + size_ + limb_shift);
      std::fill(limbs_.begin(), limbs_.begin() + limb_shift, 0);
      size_ += limb_shift;
    }
  }

  bool at_least(const BigInteger& other) const {
    if (size_ != other.size_) return size_ > other.size_;
    for (int i = size_ - 1; i >= 0; --i)
      if (limbs_[i] != other.limbs_[i]) return limbs_[i] > other.limbs_[i];
    return true;
  }

  // Requires *this >= other.
  void subtract(const BigInteger& other) {
    std::uint64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      const std::uint64_t subtrahend = i < other.size_ ? other.limbs_[i] : 0;
      const std::uint64_t difference = limbs_[i] - subtrahend - borrow;
      borrow = (limbs_[i] < subtrahend || (limbs_[i] == subtrahend && borrow != 0)) ? 1 : 0;
      limbs_[i] = difference;
    }
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

  void add(const BigInteger& other) {
    std::uint64_t carry = 0;
    const int size = std::max(size_, other.size_);
    for (int i = 0; i < size; ++i) {
      const UInt128 sum = static_cast<UInt128>(i < size_ ? limbs_[i] : 0) +
                          (i < other.size_ ? other.limbs_[i] : 0) + carry;
      limbs_[i] = static_cast<std::uint64_t>(sum);
      carry = static_cast<std::uint64_t>(sum >> 64);
    }
    size_ = size;
    if (carry != 0) limbs_[size_++] = carry;
  }

  bool is_zero() const { return size_ == 0; }

  // The top 128 bits, with bit 0 set when any bit below them is.
  UInt128 leading_bits() const {
    const int length = bit_length();
    if (length <= 128) {
      const UInt128 value =
          (static_cast<UInt128>(size_ > 1 ? limbs_[1] : 0) << 64) | (size_ > 0 ? limbs_[0] : 0);
      return value << (128 - length);
    }
    const int shift = length - 128;
    const UInt128 result = (static_cast<UInt128>(bits_from(shift + 64)) << 64) | bits_from(shift);
    bool below = (limbs_[shift / 64] & ((std::uint64_t{1} << (shift % 64)) - 1)) != 0;
    for (int i = 0; i < shift / 64 && !below; ++i) below = limbs_[i] != 0;
    return result | (below ? 1 : 0);
  }

 private:
  // The 64 bits from bit `position` up.
  std::uint64_t bits_from(int position) const {
    const int limb = position / 64;
    const int offset = position % 64;
    std::uint64_t bits = limbs_[limb] >> offset;
    if (offset != 0 && limb + 1 < size_) bits |= limbs_[limb + 1] << (64 - offset);
    return bits;
  }

  std::array<std::uint64_t, 24> limbs_{};
  int size_ = 0;
};

constexpr std::uint64_t ten_to_the_19 = 10'000'000'000'000'000'000u;
constexpr std::uint64_t five_to_the_27 = 7'450'580'596'923'828'125u;

// The exact value digits × 10^power (digits nonzero) rounded to the format.
Rounded round_decimal(std::uint64_t digits, int power, const FormatLimits& limits) {
  if (power > largest_power_in_range) return {0, 0, true};
  if (power < smallest_power_in_range) return {0, limits.min_quantum_exponent, false};
  const int digit_bits = 64 - std::countl_zero(digits);
  if (power >= 0) {
    if (power <= 19) {
      // digits × 10^power fits 128 bits.
      std::uint64_t scale = 1;
      for (int i = 0; i < power; ++i) scale *= 10;
      return round_magnitude(static_cast<UInt128>(digits) * scale, 127, limits);
    }
    BigInteger value(digits);
    value.multiply_by_power(10, power, ten_to_the_19, 19);
    return round_magnitude(value.leading_bits(), value.bit_length() - 1, limits);
  }
  // digits / 10^q = digits / 5^q × 2^-q, the quotient by 5^q by long division.
  const int q = -power;
  if (q <= 27) {
    // 5^q fits 64 bits: one division of 128 bits, the dividend's leading bit at bit 127.
    std::uint64_t divisor = 1;
    for (int i = 0; i < q; ++i) divisor *= 5;
    const UInt128 dividend = static_cast<UInt128>(digits) << (128 - digit_bits);
    const UInt128 quotient = dividend / divisor;
    const bool inexact = quotient * divisor != dividend;
    // value = quotient × 2^(digit_bits − 128 − q)
    return round_magnitude(quotient | (inexact ? 1 : 0), digit_bits - 1 - q, limits);
  }
  BigInteger divisor(1);
  divisor.multiply_by_power(5, q, five_to_the_27, 27);
  // The dividend is digits × 2^shift, its leading bit 64 places above the
  // divisor's, so the quotient has 64 or 65 bits. The divisor's top 64 bits
  // bound it closely from both sides: starting from the lower bound, a few
  // subtractions of the divisor make the remainder smaller than it.
  const int top_shift = divisor.bit_length() - 64;
  const auto divisor_top = static_cast<std::uint64_t>(divisor.leading_bits() >> 64);
  const UInt128 dividend_top = static_cast<UInt128>(digits) << (128 - digit_bits);
  UInt128 quotient = dividend_top / (static_cast<UInt128>(divisor_top) + 1);
  const int shift = top_shift + 128 - digit_bits;
  BigInteger remainder(digits);
  remainder.shift_left(shift);
  BigInteger taken = divisor;
  taken.multiply(static_cast<std::uint64_t>(quotient));
  if (quotient >> 64 != 0) {
    BigInteger high = divisor;
    high.multiply(static_cast<std::uint64_t>(quotient >> 64));
    high.shift_left(64);
    taken.add(high);
  }
  remainder.subtract(taken);
  for (; remainder.at_least(divisor); ++quotient) remainder.subtract(divisor);
  // value = quotient × 2^(-shift − q)
  const UInt128 bits = quotient | (remainder.is_zero() ? 0 : 1);
  return round_magnitude(bits, 127 - shift - q, limits);
}

}  // namespace

namespace {

// 10^0 ... 10^largest, each exact in T (10^22 is the largest power of ten a
// double holds exactly, 10^10 a float): products of exact powers by ten are
// exact up to there.
template <class T, int largest>
constexpr std::array<T, largest + 1> exact_powers_of_ten() {
  std::array<T, largest + 1> powers{};
  T power = 1;
  for (T& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}
static_assert(exact_powers_of_ten<double, 22>()[22] == 1e22 &&
              exact_powers_of_ten<float, 10>()[10] == 1e10f);

// The T nearest to the decimal. Where both the digits and the power of ten
// are exact in T, the hardware's own division or multiplication rounds once.
template <class T, int largest_exact_power>
std::optional<T> nearest(const DecimalNumber& number, const FormatLimits& limits,
                         T (*pack)(bool negative, const Rounded& rounded)) {
  if (number.digits == 0) return number.negative ? -T{0} : T{0};
  if (number.digits < (std::uint64_t{1} << limits.precision) &&
      number.power_of_ten >= -largest_exact_power && number.power_of_ten <= largest_exact_power) {
    static constexpr std::array<T, largest_exact_power + 1> powers =
        exact_powers_of_ten<T, largest_exact_power>();
    const auto digits = static_cast<T>(number.digits);
    const T magnitude = number.power_of_ten >= 0 ? digits * powers[number.power_of_ten]
                                                 : digits / powers[-number.power_of_ten];
    return number.negative ? -magnitude : magnitude;
  }
  const Rounded rounded = round_decimal(number.digits, number.power_of_ten, limits);
  if (rounded.infinite) return std::nullopt;
  return pack(number.negative, rounded);
}

}  // namespace

std::optional<double> nearest_double(const DecimalNumber& number) {
  return nearest<double, 22>(number, double_limits, pack_double);
}

std::optional<float> nearest_float(const DecimalNumber& number) {
  return nearest<float, 10>(number, float_limits, pack_float);
}

}  // namespace mandel16
