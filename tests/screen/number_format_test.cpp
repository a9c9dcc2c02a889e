#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "screen/number_format.h"

namespace mandel16 {
namespace {

TEST(NumberFormat, WorkedExamples) {
  struct FloatCase {
    float value;  // the literal is rounded to a 32-bit float first, as the program stores it
    const char* text;
  };
  const FloatCase float_cases[] = {
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {1.0f, " 1 "},
      {-1.0f, "-1 "},
      {0.5f, " .5 "},
      {-0.5f, "-.5 "},
      {2.5f, " 2.5 "},
      {0.25f, " .25 "},
      {1.0f / 3.0f, " .3333333 "},
      {2.0f / 3.0f, " .6666667 "},
      {0.1f, " .1 "},
      {123.456f, " 123.456 "},
      {-0.00275f, "-.00275 "},
      {1234567.0f, " 1234567 "},
      {9999999.0f, " 9999999 "},
      {10000000.0f, " 1E+7 "},
      {12345678.0f, " 1.234568E+7 "},
      {16777217.0f, " 1.677722E+7 "},
      {0.0001234f, " .0001234 "},
      {0.00001234f, " 1.234E-5 "},
      {0.012345678f, " 1.234568E-2 "},
      {0.01234567f, " 1.234567E-2 "},  // 7 digits, but 8 places after the point
      {0.0123f, " .0123 "},
      {0.0000001f, " .0000001 "},
      {0.00000015f, " 1.5E-7 "},
      {0.00000001f, " 1E-8 "},
      {0.99999994f, " .9999999 "},
      {3.4e38f, " 3.4E+38 "},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
  };
  for (const FloatCase& c : float_cases)
    EXPECT_EQ(format_number(c.value, float_significant_digits), c.text) << std::hexfloat << c.value;

  struct DoubleCase {
    double value;
    const char* text;
  };
  const DoubleCase double_cases[] = {
      {1.0, " 1 "},
      {-0.0, " 0 "},
      {-2.0, "-2 "},
      {-1.25, "-1.25 "},
      {0.1, " .1 "},
      {0.1 + 0.2, " .3 "},
      {1.0 / 3.0, " .333333333333333 "},
      {2.0 / 3.0, " .666666666666667 "},
      {std::sqrt(2.0), " 1.4142135623731 "},
      {123456789012345.0, " 123456789012345 "},
      {999999999999999.9, " 1E+15 "},
      {1234567890123456.0, " 1.23456789012346E+15 "},
      {0.9999999999999999, " 1 "},
      {0.000000000125, " .000000000125 "},
      {1e-15, " .000000000000001 "},
      {1e-16, " 1E-16 "},
      {1e300, " 1E+300 "},
      {DBL_MAX, " 1.79769313486232E+308 "},
      {std::numeric_limits<double>::denorm_min(), " 4.94065645841247E-324 "},
  };
  for (const DoubleCase& c : double_cases)
    EXPECT_EQ(format_number(c.value, double_significant_digits), c.text)
        << std::hexfloat << c.value;
}

// The shown digits come from the 18-digit string, not from the exact value:
// when digits 16-18 are 499 and a 5 or more follows, the 18-digit rounding
// makes digit 16 a 5 and the shown digits go up, where a single rounding to
// 15 digits would have gone down.
TEST(NumberFormat, CutsTheEighteenDigitRoundingNotTheExactValue) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0x1.000000000028dp+0, " 1.00000000000015 "},      // 1.000000000000144995127...
      {0x1.81c8000000430p+13, " 12345.000000002 "},      // 12345.00000000194995664...
      {-0x1.0624dd2f1abb2p-10, "-1.0000000000001E-3 "},  // 0.00100000000000009499692...
      {0x1.000000000077ap+0, " 1.00000000000042 "},  // 1.000000000000424993373...: digit 19 below 5
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_number(c.value, double_significant_digits), c.text)
        << std::hexfloat << c.value;
}

// format_number takes its 18 digits from the C library's "%.17e" conversion
// and relies on it being exact and rounding ties to even. Each value here has
// exactly 19 significant digits ending in 5, so the 18-digit rounding is a tie.
// The tie is checked on the conversion itself because no printed text shows
// it: the 19 digits of a 32- or 64-bit tie are a multiple of 125, so digit 18
// is a 2 or a 7 and rounding it either way never reaches the shown digits.
TEST(NumberFormat, LibraryConversionRoundsExactTiesToEven) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1000000000000000.125, "1.00000000000000012e+15"},
      {1000000000000000.375, "1.00000000000000038e+15"},
      {1000000000000000.625, "1.00000000000000062e+15"},
      {-1000000000000000.875, "-1.00000000000000088e+15"},
      {static_cast<float>(100.0000152587890625),
       "1.00000015258789062e+02"},  // 6553601 / 2^16, a 32-bit value
      {static_cast<float>(100.0000457763671875), "1.00000045776367188e+02"},  // 6553603 / 2^16
      {0x1p-27, "7.45058059692382812e-09"},                                   // 5^27 has 19 digits
  };
  for (const Case& c : cases) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17e", c.value);
    EXPECT_STREQ(buffer, c.text);
  }
}

// ---------------------------------------------------------------------------
// An independent model of the format for the property tests: exact decimal
// expansion with a small big integer, 18-digit rounding and the cut done in
// integer arithmetic, and the choice of notation by counting the fixed
// notation's digits.

// An unsigned integer in base 10^9 limbs, least significant first.
class DecimalInteger {
 public:
  explicit DecimalInteger(std::uint64_t value) {
    do {
      limbs_.push_back(static_cast<std::uint32_t>(value % limb_base));
      value /= limb_base;
    } while (value != 0);
  }

  // Factors up to 2^31 keep limb * factor + carry inside 64 bits.
  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product % limb_base);
      carry = product / limb_base;
    }
    for (; carry != 0; carry /= limb_base)
      limbs_.push_back(static_cast<std::uint32_t>(carry % limb_base));
  }

  void multiply_by_power(std::uint32_t factor, int count) {
    while (count > 0) {
      std::uint32_t step = 1;
      for (; count > 0 && step <= (std::uint32_t{1} << 31) / factor; --count) step *= factor;
      multiply(step);
    }
  }

  std::string digits() const {
    std::string text = std::to_string(limbs_.back());
    for (auto limb = limbs_.rbegin() + 1; limb != limbs_.rend(); ++limb) {
      const std::string group = std::to_string(*limb);
      text += std::string(9 - group.size(), '0') + group;
    }
    return text;
  }

 private:
  static constexpr std::uint32_t limb_base = 1'000'000'000;
  std::vector<std::uint32_t> limbs_;
};

// All significant digits of a positive finite double and the exponent P with
// value = 0.d1d2... x 10^P.
struct ExactDecimal {
  std::string digits;
  int exponent;
};

ExactDecimal exact_decimal(double magnitude) {
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biased_exponent = static_cast<int>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  // magnitude = significand x 2^power; subnormals have no hidden bit.
  const std::uint64_t significand =
      biased_exponent == 0 ? fraction : fraction | std::uint64_t{1} << 52;
  const int power = std::max(biased_exponent, 1) - 1075;
  DecimalInteger number(significand);
  if (power >= 0) {
    number.multiply_by_power(2, power);
    const std::string digits = number.digits();
    return {digits, static_cast<int>(digits.size())};
  }
  // significand / 2^k = significand x 5^k / 10^k
  number.multiply_by_power(5, -power);
  const std::string digits = number.digits();
  return {digits, static_cast<int>(digits.size()) + power};
}

std::uint64_t power_of_ten(int count) {
  std::uint64_t power = 1;
  while (count-- > 0) power *= 10;
  return power;
}

Text expected_text(double value, int significant_digits) {
  if (value == 0) return " 0 ";
  ExactDecimal exact = exact_decimal(std::fabs(value));
  int exponent = exact.exponent;

  exact.digits.resize(std::max<std::size_t>(exact.digits.size(), 18), '0');
  std::uint64_t leading = std::stoull(exact.digits.substr(0, 18));
  const std::string rest = exact.digits.substr(18);
  if (!rest.empty()) {
    const bool beyond_five = rest.find_first_not_of('0', 1) != std::string::npos;
    const bool above_half = rest[0] > '5' || (rest[0] == '5' && beyond_five);
    const bool tie = rest[0] == '5' && !beyond_five;
    if (above_half || (tie && leading % 2 == 1)) ++leading;
  }
  if (leading == power_of_ten(18)) {
    leading = power_of_ten(17);
    ++exponent;
  }

  const std::uint64_t cut_unit = power_of_ten(18 - significant_digits);
  std::uint64_t shown = leading / cut_unit;
  if (leading % cut_unit >= cut_unit / 2) ++shown;
  if (shown == power_of_ten(significant_digits)) {
    shown = power_of_ten(significant_digits - 1);
    ++exponent;
  }
  while (shown % 10 == 0) shown /= 10;
  const std::string digits = std::to_string(shown);
  const int count = static_cast<int>(digits.size());

  std::string fixed;
  if (exponent <= 0) {
    fixed = "." + std::string(-exponent, '0') + digits;
  } else {
    const std::string whole = digits + std::string(std::max(exponent - count, 0), '0');
    fixed = whole.substr(0, exponent);
    if (static_cast<int>(whole.size()) > exponent) fixed += "." + whole.substr(exponent);
  }
  const auto fixed_digit_count =
      static_cast<int>(fixed.size() - std::count(fixed.begin(), fixed.end(), '.'));

  std::string body = fixed;
  if (fixed_digit_count > significant_digits) {
    body = digits.substr(0, 1);
    if (count > 1) body += "." + digits.substr(1);
    body += "E" + std::string(exponent - 1 >= 0 ? "+" : "") + std::to_string(exponent - 1);
  }
  return (std::signbit(value) ? "-" : " ") + body + " ";
}

// ---------------------------------------------------------------------------
// Samples of one width, every kind in equal numbers.

template <typename Real>
using BitsOf = std::conditional_t<sizeof(Real) == 4, std::uint32_t, std::uint64_t>;

template <typename Real>
Real any_finite(std::mt19937_64& random) {
  for (;;) {
    const Real value = std::bit_cast<Real>(static_cast<BitsOf<Real>>(random()));
    if (std::isfinite(value)) return value;
  }
}

template <typename Real>
Real subnormal(std::mt19937_64& random) {
  const auto exponent_bits = std::bit_cast<BitsOf<Real>>(std::numeric_limits<Real>::infinity());
  return std::bit_cast<Real>(static_cast<BitsOf<Real>>(random() & ~exponent_bits));
}

// Magnitudes between about 1e-18 and 1e18, where both notations occur.
template <typename Real>
Real moderate(std::mt19937_64& random) {
  const Real fraction = std::uniform_real_distribution<Real>(-1, 1)(random);
  return std::ldexp(fraction, std::uniform_int_distribution<int>(-60, 60)(random));
}

// A few units in the last place around a decimal that lies where the cut or
// the 18-digit rounding decides: d...d followed by 5, 4999..., 999..., read
// as the nearest value of the width.
template <typename Real>
Real near_decimal_boundary(std::mt19937_64& random, int significant_digits) {
  const auto digit = [&](int low) {
    return static_cast<char>('0' + std::uniform_int_distribution<int>(low, 9)(random));
  };
  const int length = std::uniform_int_distribution<int>(1, significant_digits)(random);
  std::string text = random() % 2 ? "-0." : "0.";
  const bool nines = random() % 4 == 0;
  for (int i = 0; i < length; ++i) text += nines ? '9' : digit(i == 0 ? 1 : 0);
  const char* const tails[] = {"", "5", "49999999999", "5000000001", "99999999999"};
  text += tails[random() % std::size(tails)];
  text += "e" + std::to_string(std::uniform_int_distribution<int>(-20, 20)(random));
  Real value;
  if constexpr (std::is_same_v<Real, float>)
    value = std::strtof(text.c_str(), nullptr);
  else
    value = std::strtod(text.c_str(), nullptr);
  for (int steps = std::uniform_int_distribution<int>(-3, 3)(random); steps != 0;
       steps -= steps > 0 ? 1 : -1)
    value = std::nextafter(value, steps > 0 ? std::numeric_limits<Real>::max() : Real(0));
  return value;
}

// A value with exactly 19 significant digits, the last a 5: m / 2^k with m
// odd and m x 5^k between 10^18 and 10^19, so its 18-digit rounding is a tie.
template <typename Real>
Real exact_tie(std::mt19937_64& random) {
  constexpr std::uint64_t largest_significand =
      (std::uint64_t{1} << std::numeric_limits<Real>::digits) - 1;
  for (;;) {
    const int k = std::uniform_int_distribution<int>(1, 27)(random);
    std::uint64_t five_to_k = 1;
    for (int i = 0; i < k; ++i) five_to_k *= 5;
    const std::uint64_t low = (power_of_ten(18) + five_to_k - 1) / five_to_k;
    const std::uint64_t high = std::min((power_of_ten(19) - 1) / five_to_k, largest_significand);
    if (low > high) continue;
    const std::uint64_t m = std::uniform_int_distribution<std::uint64_t>(low, high)(random) | 1;
    if (m > high) continue;
    const Real value = std::ldexp(static_cast<Real>(m), -k);
    return random() % 2 ? -value : value;
  }
}

template <typename Real>
std::vector<double> samples_of_width(int significant_digits, int per_kind) {
  std::mt19937_64 random(20240613 + significant_digits);
  std::vector<double> values;
  values.reserve(5 * per_kind);
  for (int i = 0; i < per_kind; ++i) {
    values.push_back(any_finite<Real>(random));
    values.push_back(subnormal<Real>(random));
    values.push_back(moderate<Real>(random));
    values.push_back(near_decimal_boundary<Real>(random, significant_digits));
    values.push_back(exact_tie<Real>(random));
  }
  return values;
}

TEST(NumberFormat, AgreesWithExactExpansionFor32BitValues) {
  for (double value : samples_of_width<float>(float_significant_digits, 30'000))
    ASSERT_EQ(format_number(value, float_significant_digits),
              expected_text(value, float_significant_digits))
        << std::hexfloat << value;
}

TEST(NumberFormat, AgreesWithExactExpansionFor64BitValues) {
  for (double value : samples_of_width<double>(double_significant_digits, 30'000))
    ASSERT_EQ(format_number(value, double_significant_digits),
              expected_text(value, double_significant_digits))
        << std::hexfloat << value;
}

}  // namespace
}  // namespace mandel16
