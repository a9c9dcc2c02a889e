#include "screen/text_conversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mandel16 {
namespace {

using namespace std::string_literals;

// A line and the value it gives in a 64-bit field; none where the number lies
// beyond the field's range.
struct NumberCase {
  Text line;
  std::optional<double> expected;
};

// Compares exactly, the sign of a zero included.
void expect_numbers(const std::vector<NumberCase>& cases) {
  for (const NumberCase& c : cases) {
    SCOPED_TRACE("line \"" + c.line + "\"");
    PendingFailure failure;
    const double value = store_typed_double(failure, parse_number(c.line));
    if (!c.expected) {
      EXPECT_EQ(failure.code, overflow);
      continue;
    }
    EXPECT_FALSE(failure.pending());
    EXPECT_EQ(value, *c.expected);
    EXPECT_EQ(std::signbit(value), std::signbit(*c.expected));
  }
}

// The decimal a line hands on, its digits without trailing zeros.
DecimalNumber decimal_of(const Text& line) {
  const TypedNumber number = parse_number(line);
  EXPECT_TRUE(std::holds_alternative<DecimalNumber>(number)) << line;
  DecimalNumber decimal = std::get<DecimalNumber>(number);
  for (; decimal.digits != 0 && decimal.digits % 10 == 0; decimal.digits /= 10)
    ++decimal.power_of_ten;
  return decimal;
}

constexpr double overflow_stand_in = 0x1p127;

TEST(ParseNumber, ReadsTheDecimalNumberTheLineBeginsWith) {
  expect_numbers({
      {"12abc", 12},
      {" \t\n-1.5E+2  ", -150},
      {".5", 0.5},
      {"5.", 5},
      {"1.2.3", 1.2},
      {"1e", 1},
      {"1e-", 1},
      {"1D2", 100},
      {"2d-1", 0.2},
      {"1 000", 1},
      {"+7", 7},
      {"0.1", 0.1},  // the double nearest to a tenth, by one rounding
      {"0.000123e3", 0.123},
  });
}

TEST(ParseNumber, LinesWithoutDigitsGiveZeroWithTheTypedSign) {
  expect_numbers({
      {"", 0},
      {"  \t ", 0},
      {"abc", 0},
      {"E5", 0},
      {".", 0},
      {"- 5", -0.0},
      {"-", -0.0},
      {"-0", -0.0},
      {"-0.000e7", -0.0},
      {"+&H10", 0},  // the radix form must come first
      {"\r5", 0},    // only space, tab and line feed are blanks
      {"\v5", 0},
  });
}

TEST(ParseNumber, KeepsEighteenSignificantDigits) {
  expect_numbers({
      // The four digits past the eighteenth become zeros.
      {"1234567890123456789999", 1234567890123456780000.0},
      {"-1234567890123456789999.5", -1234567890123456780000.0},
      // Past the point, extra digits are simply dropped.
      {"1.2345678901234567899", 1.23456789012345678},
      // Leading zeros, before and after the point, are not among the eighteen.
      {"0000000000000000000012345678901234567899", 12345678901234567800.0},
      {"0.0000000000000000000123456789012345678999", 1.23456789012345678e-20},
      // Zeros after the first significant digit are.
      {"1000000000000000000000009", 1e24},
  });
}

TEST(ParseNumber, MagnitudesBeyondTheExtendedRangeGiveTheLimits) {
  expect_numbers({
      {"1E5000", overflow_stand_in},
      {"-1E5000", -overflow_stand_in},
      {"1E4932", overflow_stand_in},
      {"9.99E4931", std::nullopt},  // inside the limits, beyond a double
      {"1E-5000", 0},
      {"-1E-5000", -0.0},
      {"9E-4934", 0},
      {"1E-4933", 0},  // inside the limits, below half a double's smallest subnormal
  });
  EXPECT_EQ(decimal_of("9.99E4931").power_of_ten, 4929);
  EXPECT_EQ(decimal_of("1E-4933").power_of_ten, -4933);
}

TEST(ParseNumber, StoresTheDoubleNearestToTheExactDecimal) {
  expect_numbers({
      // One rounding: the way through a 64-bit significand would land on the
      // midpoint below and go to the even neighbour, 1 + 156 × 2^-52.
      {"1.00000000000003475", 1 + 157 * 0x1p-52},
      {"9007199254740993", 0x1p53},  // a tie, to even
      {"1.7976931348623158E308", DBL_MAX},
      {"1.7976931348623159E308", std::nullopt},
      {"-1E309", std::nullopt},
      {"4.9406564584124654E-324", 0x1p-1074},
      {"2.4703282292062327E-324", 0},
      {"-2.4703282292062328E-324", -0x1p-1074},
  });
}

TEST(ParseNumber, StoresTheFloatNearestToTheExactDecimal) {
  const struct {
    Text line;
    std::optional<float> expected;
  } cases[] = {
      {"0.1", 0.1f},
      {"16777217", 16777216.0f},
      {"3.40282356E38", FLT_MAX},
      {"3.40282357E38", std::nullopt},
      {"1E5000", 0x1p127f},
      {"&HFFFF", -1.0f},
      {"1.4E-45", 0x1p-149f},
      {"-7E-46", -0.0f},
  };
  for (const auto& c : cases) {
    PendingFailure failure;
    const float value = store_typed_float(failure, parse_number(c.line));
    if (!c.expected) {
      EXPECT_EQ(failure.code, overflow) << c.line;
      continue;
    }
    EXPECT_FALSE(failure.pending()) << c.line;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(*c.expected))
        << c.line;
  }
}

TEST(ParseNumber, WrittenExponentStopsGrowingAtTheCeiling) {
  // With 5100 zeros after the point, an exponent read as 9999 leaves the value
  // inside the limits; an exponent read in full would reach one of them.
  const DecimalNumber large = decimal_of("0." + Text(5100, '0') + "1E99999");
  EXPECT_EQ(large.digits, 1u);
  EXPECT_EQ(large.power_of_ten, 4898);
  const DecimalNumber small = decimal_of("1" + Text(5100, '0') + "E-99999");
  EXPECT_EQ(small.digits, 1u);
  EXPECT_EQ(small.power_of_ten, -4899);
}

TEST(ParseNumber, RadixFormsGiveSignedSixteenBitValues) {
  expect_numbers({
      {"&H10", 16},
      {"  &h1f", 31},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&H10000", 0},
      {"&H0000000010", 16},
      {"&777", 511},
      {"&1238", 83},
      {"&O17", 15},
      {"&q17", 15},
      {"&B101", 5},
      {"&B102", 2},
      {"&", 0},
      {"&H", 0},
      {"&HG", 0},
      {"&8", 0},
      {"&H-1", 0},
  });
}

struct TextCase {
  Text line;
  Text expected;
};

TEST(TakeTextField, TakesTheQuotedTextOrTheTextUpToTheFirstComma) {
  const TextCase cases[] = {
      {"  yes", "yes"},       {"a,b", "a"},           {"\"a,b\"", "a,b"},
      {"\"abc", "abc"},       {"\t\n \"a\"b,c", "a"}, {"\" a \"", " a "},
      {"x\"y\",z", "x\"y\""},  // a quote that does not come first is an ordinary character
      {",abc", ""},           {"abc  ", "abc  "},     {"", ""},
      {" \t\n", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(take_text_field(c.line), c.expected) << c.line;
}

TEST(LeftText, TakesAtMostCountCharacters) {
  EXPECT_EQ(left_text("yes", 1), "y");
  EXPECT_EQ(left_text("yes", 0), "");
  EXPECT_EQ(left_text("no", 5), "no");
  EXPECT_EQ(left_text("", 1), "");
}

TEST(UpperCase, MapsLowerCaseLettersAndLeavesEveryOtherCode) {
  Text all_codes;
  for (int code = 0; code < 256; ++code) all_codes += static_cast<char>(code);

  Text expected = all_codes;
  for (char c = 'a'; c <= 'z'; ++c)
    expected[static_cast<unsigned char>(c)] = static_cast<char>(c - 'a' + 'A');
  const int pairs[][2] = {{132, 142}, {148, 153}, {129, 154}, {130, 144},
                          {164, 165}, {134, 143}, {135, 128}};
  for (const auto& [from, to] : pairs) expected[from] = static_cast<char>(to);

  EXPECT_EQ(upper_case(all_codes), expected);
}

}  // namespace
}  // namespace mandel16
