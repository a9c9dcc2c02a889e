// Fuzzes the conversions of a typed line. Besides the sanitizers' findings, a
// broken property aborts the run with the property's name:
// - the number parse_number gives is stored in a 64-bit and in a 32-bit field as
//   a finite value or as the overflow failure, and on a line that is a plain
//   decimal number of at most 18 significant digits and a modest exponent the
//   stored values are exactly what the general-purpose conversions give for the
//   field's width (both round the exact decimal once; the overflow failure where
//   they give an infinity; this fuzzer stays in the "C" locale it starts in, so
//   the general-purpose conversions read "." as the decimal point);
// - take_text_field gives the text where the answer begins, running up to its
//   terminator (a comma, or the closing quote of a quoted answer) and holding none.
// Built with -DMANDEL16_FUZZ=ON (fuzz/CMakeLists.txt) and run by
// scripts/run_fuzzer.sh conversion.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/failure.h"
#include "screen/text_conversion.h"

namespace {

using mandel16::Text;

// Longest line checked against the general-purpose conversion: with the
// exponent bounded below, its decimal exponent stays far from the limits.
constexpr std::size_t longest_plain_line = 512;
constexpr long long largest_plain_exponent = 4000;

[[noreturn]] void broken(const char* property) {
  std::fprintf(stderr, "broken property: %s\n", property);
  std::abort();
}

void require(bool holds, const char* property) {
  if (!holds) broken(property);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The whole line is: blanks, an optional sign, digits with at most one point
// (at least one digit), and an optional "e" or "E" exponent with a sign and one
// to four digits; at most 18 significant digits, the exponent at most 4000.
bool is_plain_decimal(const Text& line) {
  if (line.size() > longest_plain_line) return false;
  std::size_t at = 0;
  while (at < line.size() && is_blank(line[at])) ++at;
  if (at < line.size() && (line[at] == '+' || line[at] == '-')) ++at;

  int digits = 0;
  int significant_digits = 0;
  bool seen_point = false;
  for (; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '.' && !seen_point) {
      seen_point = true;
    } else if (is_digit(c)) {
      ++digits;
      if (significant_digits > 0 || c != '0') ++significant_digits;
    } else {
      break;
    }
  }
  if (digits == 0 || significant_digits > 18) return false;
  if (at == line.size()) return true;

  if (line[at] != 'e' && line[at] != 'E') return false;
  ++at;
  if (at < line.size() && (line[at] == '+' || line[at] == '-')) ++at;
  long long exponent = 0;
  int exponent_digits = 0;
  for (; at < line.size() && is_digit(line[at]); ++at) {
    if (++exponent_digits > 4) return false;
    exponent = exponent * 10 + (line[at] - '0');
  }
  return exponent_digits > 0 && exponent <= largest_plain_exponent && at == line.size();
}

// The value stored from the typed number, or an infinity where the store
// reports the overflow failure (and nothing else).
template <typename Float>
Float stored_or_infinity(Float stored, const mandel16::PendingFailure& failure) {
  if (!failure.pending()) return stored;
  require(failure.code == mandel16::overflow, "a typed number fails only by overflow");
  return stored < 0 ? -std::numeric_limits<Float>::infinity()
                    : std::numeric_limits<Float>::infinity();
}

template <typename Float>
bool same_float(Float a, Float b) {
  return a == b && std::signbit(a) == std::signbit(b);
}

void check_parse_number(const Text& line) {
  const mandel16::TypedNumber number = mandel16::parse_number(line);
  mandel16::PendingFailure double_failure, float_failure;
  const double as_double = mandel16::store_typed_double(double_failure, number);
  const float as_float = mandel16::store_typed_float(float_failure, number);
  require(std::isfinite(as_double) && std::isfinite(as_float), "a stored typed number is finite");
  if (!is_plain_decimal(line)) return;
  require(same_float(stored_or_infinity(as_double, double_failure),
                     std::strtod(line.c_str(), nullptr)),
          "a plain decimal in a 64-bit field is the double nearest to it");
  require(same_float(stored_or_infinity(as_float, float_failure),
                     std::strtof(line.c_str(), nullptr)),
          "a plain decimal in a 32-bit field is the float nearest to it");
}

void check_take_text_field(const Text& line) {
  const Text field = mandel16::take_text_field(line);
  const std::size_t first = line.find_first_not_of(" \t\n");
  if (first == Text::npos) {
    require(field.empty(), "a blank line has an empty field");
    return;
  }
  const bool quoted = line[first] == '"';
  const char terminator = quoted ? '"' : ',';
  require(field.find(terminator) == Text::npos,
          "the field holds no terminator (a comma unless quoted)");

  // A part of the line beginning at its first non-blank (after the quote when
  // quoted), so an unquoted field never begins with a blank.
  const std::size_t start = quoted ? first + 1 : first;
  require(line.compare(start, field.size(), field) == 0,
          "the field is the text where the answer begins");
  const std::size_t end = start + field.size();
  require(end == line.size() || line[end] == terminator, "the field runs up to its terminator");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text line(reinterpret_cast<const char*>(data), size);
  check_parse_number(line);
  check_take_text_field(line);
  return 0;
}
