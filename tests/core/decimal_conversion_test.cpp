// The decimal conversion against an exact check of its answer: a result is
// right when the exact decimal lies between the midpoints to its two
// neighbours (on a midpoint only when the result is even), and an overflow is
// right when the decimal reaches the midpoint above the largest finite value.
// The check compares integers built from the decimal and from the binary
// candidates, without any division.

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/decimal_conversion.h"

#ifndef MANDEL16_DECIMAL_CASES
#define MANDEL16_DECIMAL_CASES 300000
#endif
#ifndef MANDEL16_DECIMAL_CORPUS
#error "the corpus file is named by the build"
#endif

namespace mandel16 {
namespace {

constexpr long random_cases = MANDEL16_DECIMAL_CASES;
using U128 = unsigned __int128;

// A nonnegative integer in 32-bit limbs, least significant first: only what
// the comparisons need.
struct Natural {
  std::vector<std::uint32_t> limbs;

  explicit Natural(U128 value) {
    for (; value != 0; value >>= 32) limbs.push_back(static_cast<std::uint32_t>(value));
  }
  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
  }
  void multiply_by_power_of_five(int exponent) {
    constexpr std::uint32_t five_to_the_13 = 1220703125;
    for (; exponent >= 13; exponent -= 13) multiply(five_to_the_13);
    for (; exponent > 0; --exponent) multiply(5);
  }
  void shift_left(int bits) {
    if (limbs.empty()) return;
    limbs.insert(limbs.begin(), static_cast<std::size_t>(bits / 32), 0);
    if (bits % 32 != 0) {
      std::uint32_t carry = 0;
      for (std::uint32_t& limb : limbs) {
        const std::uint32_t next = limb >> (32 - bits % 32);
        limb = (limb << (bits % 32)) | carry;
        carry = next;
      }
      if (carry != 0) limbs.push_back(carry);
    }
  }
  friend int compare(const Natural& a, const Natural& b) {
    if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
    for (std::size_t i = a.limbs.size(); i-- > 0;)
      if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
    return 0;
  }
};

// The sign of digits × 10^power − binary × 2^exponent.
int compare_exactly(std::uint64_t digits, int power, U128 binary, int exponent) {
  Natural decimal(digits);
  Natural other(binary);
  // 10^power = 5^power × 2^power: the fives go to the side where they are a
  // factor, then both sides are brought to the same power of two.
  if (power >= 0)
    decimal.multiply_by_power_of_five(power);
  else
    other.multiply_by_power_of_five(-power);
  const int lower = std::min(power, exponent);
  decimal.shift_left(power - lower);
  other.shift_left(exponent - lower);
  return compare(decimal, other);
}

struct Width {
  const char* name;
  int precision;
  int min_quantum_exponent;
  int max_exponent;
};
constexpr Width double_width{"double", 53, -1074, 1023};
constexpr Width float_width{"float", 24, -149, 127};

// A binary value as multiple × 2^quantum_exponent.
struct Binary {
  std::uint64_t multiple;
  int quantum_exponent;
};

Binary decompose(double magnitude, const Width& width) {
  if (magnitude == 0) return {0, width.min_quantum_exponent};
  int exponent = 0;
  const double fraction = std::frexp(magnitude, &exponent);
  Binary b{static_cast<std::uint64_t>(std::ldexp(fraction, width.precision)),
           exponent - width.precision};
  if (b.quantum_exponent < width.min_quantum_exponent) {
    b.multiple >>= width.min_quantum_exponent - b.quantum_exponent;
    b.quantum_exponent = width.min_quantum_exponent;
  }
  return b;
}

// Whether `result` is the right answer for ±digits × 10^power at this width.
::testing::AssertionResult is_nearest(bool negative, std::uint64_t digits, int power,
                                      std::optional<double> result, const Width& width) {
  auto failure = [&] {
    auto report = ::testing::AssertionFailure();
    report << (negative ? "-" : "") << digits << "e" << power << " as " << width.name << " gave ";
    if (result) return report << std::hexfloat << *result;
    return report << "overflow";
  };
  // The midpoint between the largest finite value and the next power of two.
  const U128 top_midpoint = (U128{1} << (width.precision + 1)) - 1;
  const int top_midpoint_exponent = width.max_exponent - width.precision;
  if (digits == 0) {
    if (!result || *result != 0 || std::signbit(*result) != negative)
      return failure() << ": not a signed zero";
    return ::testing::AssertionSuccess();
  }
  if (!result) {
    if (compare_exactly(digits, power, top_midpoint, top_midpoint_exponent) < 0)
      return failure() << ": in range";
    return ::testing::AssertionSuccess();
  }
  if (std::signbit(*result) != negative || !std::isfinite(*result))
    return failure() << ": sign or infinity";
  const Binary b = decompose(std::fabs(*result), width);
  const bool even = b.multiple % 2 == 0;
  const int above =
      compare_exactly(digits, power, 2 * U128{b.multiple} + 1, b.quantum_exponent - 1);
  if (above > 0 || (above == 0 && !even))
    return failure() << ": the value lies above the upper midpoint";
  if (b.multiple == 0) return ::testing::AssertionSuccess();
  // Below a power of two the neighbour is half a quantum away (unless the
  // quantum is already the subnormals' one).
  const bool power_of_two = b.multiple == std::uint64_t{1} << (width.precision - 1);
  const bool narrower_below = power_of_two && b.quantum_exponent > width.min_quantum_exponent;
  const int below =
      narrower_below
          ? compare_exactly(digits, power, 4 * U128{b.multiple} - 1, b.quantum_exponent - 2)
          : compare_exactly(digits, power, 2 * U128{b.multiple} - 1, b.quantum_exponent - 1);
  if (below < 0 || (below == 0 && !even))
    return failure() << ": the value lies below the lower midpoint";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult converts_correctly(bool negative, std::uint64_t digits, int power) {
  const DecimalNumber number{negative, digits, power};
  const std::optional<float> as_float = nearest_float(number);
  auto float_check =
      is_nearest(negative, digits, power,
                 as_float ? std::optional<double>(*as_float) : std::nullopt, float_width);
  if (!float_check) return float_check;
  return is_nearest(negative, digits, power, nearest_double(number), double_width);
}

TEST(DecimalConversion, KnownValues) {
  struct Case {
    DecimalNumber number;
    std::optional<double> as_double;
    std::optional<float> as_float;
  };
  const Case cases[] = {
      // Where rounding first to a 64-bit significand lands on a midpoint and
      // then goes to the even neighbour, away from the nearest double.
      {{false, 100000000000003475, -17}, 1 + 157 * 0x1p-52, 1.0f},
      {{false, 9007199254740993, 0}, 0x1p53, 0x1p53f},      // tie, to even below
      {{false, 9007199254740995, 0}, 0x1p53 + 4, 0x1p53f},  // tie, to even above
      {{false, 16777217, 0}, 16777217.0, 16777216.0f},      // the float tie
      {{true, 15, -1}, -1.5, -1.5f},
      {{false, 17976931348623157, 292}, DBL_MAX, std::nullopt},
      {{false, 17976931348623158, 292}, DBL_MAX, std::nullopt},  // just below the overflow midpoint
      {{false, 17976931348623159, 292}, std::nullopt, std::nullopt},
      {{false, 34028235, 31}, 3.4028235e38, FLT_MAX},
      {{false, 340282356, 30}, 3.40282356e38, FLT_MAX},
      {{false, 340282357, 30}, 3.40282357e38, std::nullopt},
      {{false, 49406564584124654, -340}, 0x1p-1074, 0.0f},
      {{false, 24703282292062327, -340}, 0.0, 0.0f},  // just below half the smallest subnormal
      {{false, 24703282292062328, -340}, 0x1p-1074, 0.0f},
      {{false, 14, -46}, 1.4e-45, 0x1p-149f},
      {{false, 70, -47}, 7.0e-46, 0.0f},
      {{false, 71, -47}, 7.1e-46, 0x1p-149f},
      {{true, 1, -5000}, -0.0, -0.0f},
      {{false, 1, 5000}, std::nullopt, std::nullopt},
      {{true, 0, 0}, -0.0, -0.0f},
  };
  for (const Case& c : cases) {
    const std::optional<double> d = nearest_double(c.number);
    const std::optional<float> f = nearest_float(c.number);
    const std::string name =
        std::to_string(c.number.digits) + "e" + std::to_string(c.number.power_of_ten);
    ASSERT_EQ(d.has_value(), c.as_double.has_value()) << name;
    if (d) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*d), std::bit_cast<std::uint64_t>(*c.as_double))
          << name << std::hexfloat << " gave " << *d;
    }
    ASSERT_EQ(f.has_value(), c.as_float.has_value()) << name;
    if (f) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(*f), std::bit_cast<std::uint32_t>(*c.as_float))
          << name << std::hexfloat << " gave " << *f;
    }
  }
}

// Random decimals: every number of digits up to 20, powers from the whole
// typed range, most of them where the results are finite, with a share in the
// range where both operands are exact in the target format.
TEST(DecimalConversion, RandomDecimalsAreNearest) {
  std::mt19937_64 engine(11);
  auto integer = [&](int low, int high) {
    return low + static_cast<int>(engine() % static_cast<std::uint64_t>(high - low + 1));
  };
  for (long i = 0; i < random_cases; ++i) {
    const int digit_count = integer(1, 20);
    std::uint64_t digits = engine();
    if (digit_count < 20) {
      std::uint64_t limit = 1;
      for (int k = 0; k < digit_count; ++k) limit *= 10;
      digits %= limit;
    }
    int power = 0;
    switch (integer(0, 5)) {
      case 0:
        power = integer(-4951, 4951);
        break;
      case 1:
        power = integer(-30, 30);
        digits &= (std::uint64_t{1} << integer(1, 53)) - 1;
        break;
      case 2:
        power = integer(-70, 45);
        break;
      default:
        power = integer(-360, 320);
        break;
    }
    ASSERT_TRUE(converts_correctly(engine() % 2 == 0, digits, power));
  }
}

// Decimals of 17 or 18 digits within 2^-64 of a midpoint between two
// neighbours of the width, subnormal ones included: rounded first to a 64-bit
// significand they would land on the midpoint itself.
void check_near_midpoints(const Width& width, int wanted, std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  int found = 0;
  int toward_odd = 0;  // those whose nearest value is the odd neighbour
  while (found < wanted) {
    const bool subnormal = engine() % 8 == 0;
    const int quantum_exponent =
        subnormal
            ? width.min_quantum_exponent
            : width.min_quantum_exponent +
                  static_cast<int>(engine() %
                                   static_cast<std::uint64_t>(width.max_exponent - width.precision +
                                                              1 - width.min_quantum_exponent + 1));
    std::uint64_t multiple = engine() >> (64 - width.precision);
    if (!subnormal) multiple |= std::uint64_t{1} << (width.precision - 1);
    if (multiple == 0) continue;
    const U128 midpoint = 2 * U128{multiple} + 1;  // × 2^(quantum_exponent − 1)
    const long double approximate =
        std::ldexp(static_cast<long double>(midpoint), quantum_exponent - 1);
    const int power = static_cast<int>(std::floor(std::log10(approximate))) - 17;
    const auto centre = static_cast<long long>(std::llround(approximate / std::pow(10.0L, power)));
    for (long long candidate = centre - 1; candidate <= centre + 1; ++candidate) {
      if (candidate <= 0 || candidate >= 1'000'000'000'000'000'000) continue;
      const auto digits = static_cast<std::uint64_t>(candidate);
      const U128 scale = U128{1} << 64;
      if (compare_exactly(digits, power, midpoint * (scale - 1), quantum_exponent - 65) <= 0)
        continue;
      if (compare_exactly(digits, power, midpoint * (scale + 1), quantum_exponent - 65) >= 0)
        continue;
      ++found;
      const bool above = compare_exactly(digits, power, midpoint, quantum_exponent - 1) > 0;
      if (above == (multiple % 2 == 0)) ++toward_odd;
      const bool negative = engine() % 2 == 0;
      const DecimalNumber number{negative, digits, power};
      const std::optional<double> result =
          width.precision == 53
              ? nearest_double(number)
              : (nearest_float(number) ? std::optional<double>(*nearest_float(number))
                                       : std::nullopt);
      ASSERT_TRUE(is_nearest(negative, digits, power, result, width));
    }
  }
  // About half of them are the cases the detour gets wrong.
  EXPECT_GT(toward_odd, wanted / 4);
}

TEST(DecimalConversion, NearMidpointsOfDoublesAreNearest) {
  check_near_midpoints(double_width, random_cases / 150, 12);
}

TEST(DecimalConversion, NearMidpointsOfFloatsAreNearest) {
  check_near_midpoints(float_width, random_cases / 150, 13);
}

// A typed-syntax decimal as digits and a power of ten: leading zeros skipped,
// trailing ones folded into the power.
std::optional<DecimalNumber> read_plain_decimal(const std::string& text) {
  DecimalNumber number;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.negative = text[i++] == '-';
  std::string digits;
  int power = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && !point)
      point = true;
    else if (text[i] >= '0' && text[i] <= '9') {
      digits += text[i];
      if (point) --power;
    } else
      break;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    power += std::stoi(text.substr(i + 1));
  else if (i != text.size())
    return std::nullopt;
  digits.erase(0, digits.find_first_not_of('0'));
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++power;
  }
  if (digits.size() > 18) return std::nullopt;
  number.digits = digits.empty() ? 0 : std::stoull(digits);
  number.power_of_ten = power;
  return number;
}

TEST(DecimalConversion, PublicCorpusOfRoundedDecimals) {
  std::ifstream corpus(MANDEL16_DECIMAL_CORPUS);
  ASSERT_TRUE(corpus) << MANDEL16_DECIMAL_CORPUS;
  std::string f16, f32, f64, text;
  int lines = 0;
  while (corpus >> f16 >> f32 >> f64 >> text) {
    const std::optional<DecimalNumber> number = read_plain_decimal(text);
    ASSERT_TRUE(number) << text;
    ++lines;
    const std::uint64_t double_bits = std::stoull(f64, nullptr, 16);
    const auto float_bits = static_cast<std::uint32_t>(std::stoul(f32, nullptr, 16));
    const std::optional<double> d = nearest_double(*number);
    const std::optional<float> f = nearest_float(*number);
    if (std::isinf(std::bit_cast<double>(double_bits))) {
      EXPECT_FALSE(d) << text;
    } else {
      ASSERT_TRUE(d) << text;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*d), double_bits) << text;
    }
    if (std::isinf(std::bit_cast<float>(float_bits))) {
      EXPECT_FALSE(f) << text;
    } else {
      ASSERT_TRUE(f) << text;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(*f), float_bits) << text;
    }
  }
  EXPECT_GT(lines, 10000);
}

}  // namespace
}  // namespace mandel16
