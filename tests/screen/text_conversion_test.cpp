#include "screen/text_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace mandel16 {
namespace {

using namespace std::string_literals;

struct NumberCase {
  Text line;
  Extended expected;
};

// Compares exactly, the sign of a zero included.
void expect_numbers(const std::vector<NumberCase>& cases) {
  for (const NumberCase& c : cases) {
    SCOPED_TRACE("line \"" + c.line + "\"");
    const Extended value = parse_number(c.line);
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(std::signbit(value), std::signbit(c.expected));
  }
}

constexpr Extended overflow_stand_in = 0x1p127L;

TEST(ParseNumber, ReadsTheDecimalNumberTheLineBeginsWith) {
  expect_numbers({
      {"12abc", 12},
      {" \t\n-1.5E+2  ", -150},
      {".5", 0.5L},
      {"5.", 5},
      {"1.2.3", 1.2L},
      {"1e", 1},
      {"1e-", 1},
      {"1D2", 100},
      {"2d-1", 0.2L},
      {"1 000", 1},
      {"+7", 7},
      {"0.1", 0.1L},  // the extended number nearest to a tenth, not a double's tenth
      {"0.000123e3", 0.123L},
  });
}

TEST(ParseNumber, LinesWithoutDigitsGiveZeroWithTheTypedSign) {
  expect_numbers({
      {"", 0},
      {"  \t ", 0},
      {"abc", 0},
      {"E5", 0},
      {".", 0},
      {"- 5", -0.0L},
      {"-", -0.0L},
      {"-0", -0.0L},
      {"-0.000e7", -0.0L},
      {"+&H10", 0},  // the radix form must come first
      {"\r5", 0},    // only space, tab and line feed are blanks
      {"\v5", 0},
  });
}

TEST(ParseNumber, KeepsEighteenSignificantDigits) {
  expect_numbers({
      // The four digits past the eighteenth become zeros.
      {"1234567890123456789999", 1234567890123456780000.0L},
      {"-1234567890123456789999.5", -1234567890123456780000.0L},
      // Past the point, extra digits are simply dropped.
      {"1.2345678901234567899", 1.23456789012345678L},
      // Leading zeros, before and after the point, are not among the eighteen.
      {"0000000000000000000012345678901234567899", 12345678901234567800.0L},
      {"0.0000000000000000000123456789012345678999", 1.23456789012345678e-20L},
      // Zeros after the first significant digit are.
      {"1000000000000000000000009", 1e24L},
  });
}

TEST(ParseNumber, MagnitudesBeyondTheExtendedRangeGiveTheLimits) {
  expect_numbers({
      {"1E5000", overflow_stand_in},
      {"-1E5000", -overflow_stand_in},
      {"1E4932", overflow_stand_in},
      {"9.99E4931", 9.99e4931L},
      {"1E-5000", 0},
      {"-1E-5000", -0.0L},
      {"9E-4934", 0},
      {"1E-4933", 1e-4933L},  // the nearest subnormal
  });
}

TEST(ParseNumber, WrittenExponentStopsGrowingAtTheCeiling) {
  // With 5100 zeros after the point, an exponent read as 9999 leaves the value
  // inside the range; an exponent read in full would reach the limit.
  expect_numbers({
      {"0." + Text(5100, '0') + "1E99999", 1e4898L},
      {"1" + Text(5100, '0') + "E-99999", 1e-4899L},
  });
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
      {"  yes", "yes"},
      {"a,b", "a"},
      {"\"a,b\"", "a,b"},
      {"\"abc", "abc"},
      {"\t\n \"a\"b,c", "a"},
      {"\" a \"", " a "},
      {"x\"y\",z", "x\"y\""},  // a quote that does not come first is an ordinary character
      {",abc", ""},
      {"abc  ", "abc  "},
      {"", ""},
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
  for (char c = 'a'; c <= 'z'; ++c) expected[static_cast<unsigned char>(c)] = static_cast<char>(c - 'a' + 'A');
  const int pairs[][2] = {{132, 142}, {148, 153}, {129, 154}, {130, 144}, {164, 165}, {134, 143}, {135, 128}};
  for (const auto& [from, to] : pairs) expected[from] = static_cast<char>(to);

  EXPECT_EQ(upper_case(all_codes), expected);
}

}  // namespace
}  // namespace mandel16
