#include "screen/text_conversion.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace mandel16 {
namespace {

// Digits beyond this many significant ones are dropped; each still counts as a
// power of ten when it stands before the decimal point.
constexpr int kept_digit_limit = 18;

// The written exponent stops growing here.
constexpr long long exponent_ceiling = 9999;

// Limits on the decimal exponent e of the value 0.d1d2d3... × 10^e: from the
// upper one on, the value is replaced by 2^127; from the lower one down, by 0.
constexpr long long overflow_decimal_exponent = 4933;
constexpr long long underflow_decimal_exponent = -4933;
constexpr double overflow_stand_in = 0x1p127;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// The value of a digit of the radix form (0-9, A-F in either case); any other
// character gets 16, which no radix accepts.
int radix_digit_value(char c) {
  if (is_decimal_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 16;
}

// Walks a typed line from left to right. Past the end it sees code 0, which no
// rule accepts, so the end of the line and a typed code 0 both end a number.
class LineReader {
 public:
  explicit LineReader(const Text& line) : line_(line) {}

  char peek() const { return position_ < line_.size() ? line_[position_] : '\0'; }
  void advance() { ++position_; }

  bool take(char c) {
    if (peek() != c) return false;
    advance();
    return true;
  }

  // Takes a "+" or "-" if one comes next; true for the minus.
  bool take_sign() {
    if (take('-')) return true;
    take('+');
    return false;
  }

  void skip_blanks() {
    while (is_blank(peek())) advance();
  }

 private:
  const Text& line_;
  std::size_t position_ = 0;
};

// "&H1F", "&O17", "&Q17", "&B101" or "&17", the reader standing after the "&".
double read_radix_form(LineReader& reader) {
  unsigned radix = 8;
  switch (reader.peek()) {
    case 'H':
    case 'h':
      radix = 16;
      reader.advance();
      break;
    case 'O':
    case 'o':
    case 'Q':
    case 'q':
      reader.advance();
      break;
    case 'B':
    case 'b':
      radix = 2;
      reader.advance();
      break;
    default:
      break;  // no radix letter: octal, and this character is the first digit
  }
  std::uint32_t value = 0;
  bool any_digit = false;
  for (unsigned digit; (digit = radix_digit_value(reader.peek())) < radix; reader.advance()) {
    any_digit = true;
    value = value * radix + digit;
    if (value > 0xFFFF) return 0;
  }
  if (!any_digit) return 0;
  // The 16 bits are a two's-complement number.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// The kept digits and their power of ten, handed on as they are: the caller's
// store rounds the exact value once, and no locale's decimal point can change
// the reading.
TypedNumber read_decimal_form(LineReader& reader) {
  const bool negative = reader.take_sign();

  std::uint64_t kept = 0;
  int kept_count = 0;
  long long scale = 0;  // the power of ten that `kept` is short of the typed digits
  bool seen_point = false;
  for (;; reader.advance()) {
    const char c = reader.peek();
    if (c == '.' && !seen_point) {
      seen_point = true;
      continue;
    }
    if (!is_decimal_digit(c)) break;
    const int digit = c - '0';
    const bool leading_zero = kept_count == 0 && digit == 0;
    const bool dropped = kept_count == kept_digit_limit;
    if (!leading_zero && !dropped) {
      kept = kept * 10 + digit;
      ++kept_count;
    }
    // A digit after the point that is not dropped puts the kept ones one place
    // further right of it; a dropped digit before the point pushes them one place left.
    if (seen_point && !dropped) --scale;
    if (!seen_point && dropped) ++scale;
  }

  const char mark = reader.peek();
  if (mark == 'E' || mark == 'e' || mark == 'D' || mark == 'd') {
    reader.advance();
    const bool negative_exponent = reader.take_sign();
    long long exponent = 0;
    for (; is_decimal_digit(reader.peek()); reader.advance())
      exponent = std::min(exponent * 10 + (reader.peek() - '0'), exponent_ceiling);
    scale += negative_exponent ? -exponent : exponent;
  }

  if (kept != 0) {
    const long long decimal_exponent = kept_count + scale;
    if (decimal_exponent >= overflow_decimal_exponent)
      return negative ? -overflow_stand_in : overflow_stand_in;
    if (decimal_exponent > underflow_decimal_exponent)
      return DecimalNumber{negative, kept, static_cast<int>(scale)};
  }
  return DecimalNumber{negative, 0, 0};
}

}  // namespace

TypedNumber parse_number(const Text& line) {
  LineReader reader(line);
  reader.skip_blanks();
  if (reader.take('&')) return read_radix_form(reader);
  return read_decimal_form(reader);
}

Text take_text_field(const Text& line) {
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  if (start == line.size()) return {};
  if (line[start] == '"') {
    ++start;
    return line.substr(start, line.find('"', start) - start);
  }
  return line.substr(start, line.find(',', start) - start);
}

Text left_text(const Text& text, std::size_t count) { return text.substr(0, count); }

namespace {

// The accented small letters of code page 437 whose capitals it also has.
struct CasePair {
  unsigned char small, capital;
};
constexpr CasePair accented_letters[] = {
    {132, 142},  // ä Ä
    {148, 153},  // ö Ö
    {129, 154},  // ü Ü
    {130, 144},  // é É
    {164, 165},  // ñ Ñ
    {134, 143},  // å Å
    {135, 128},  // ç Ç
};

}  // namespace

Text upper_case(const Text& text) {
  Text result = text;
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
      continue;
    }
    for (const CasePair& pair : accented_letters) {
      if (static_cast<unsigned char>(c) == pair.small) {
        c = static_cast<char>(pair.capital);
        break;
      }
    }
  }
  return result;
}

}  // namespace mandel16
