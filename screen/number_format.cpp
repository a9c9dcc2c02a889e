#include "screen/number_format.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace mandel16 {
namespace {

// Every printed number is first taken to this many significant digits, and
// only that string is cut to the width shown. The two roundings in a row are
// part of the format: a value whose 18 digits end in ...4999 with a 5 or more
// after them shows one unit more than a single rounding would give.
constexpr int leading_digit_count = 18;

// The digits d1 d2 ... (d1 != 0) and the decimal exponent P of a magnitude
// 0.d1d2... x 10^P.
struct DecimalDigits {
  std::string digits;
  int exponent;
};

// The magnitude rounded to 18 significant digits from its exact binary value,
// ties to even. The C library's conversion is exact and rounds in the current
// rounding mode, which the program never changes from nearest-even.
DecimalDigits leading_digits(double magnitude) {
  // "d.ddddddddddddddddde+xxx" with one digit before the point: 25 characters at most.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*e", leading_digit_count - 1, magnitude);
  DecimalDigits leading;
  leading.digits.reserve(leading_digit_count);
  leading.digits.push_back(buffer[0]);
  leading.digits.append(buffer + 2, leading_digit_count - 1);
  // The conversion's exponent belongs to d1.d2..., ours to 0.d1d2...
  leading.exponent = std::atoi(buffer + 2 + (leading_digit_count - 1) + 1) + 1;
  return leading;
}

// Cuts the digits to `count` and rounds half up on the first digit cut off; a
// carry out of the first digit turns 99...9 into 10...0 with one more integer digit.
void round_half_up_to(DecimalDigits& number, int count) {
  const bool round_up = number.digits[count] >= '5';
  number.digits.resize(count);
  if (!round_up) return;
  int position = count - 1;
  while (position >= 0 && number.digits[position] == '9') number.digits[position--] = '0';
  if (position >= 0) {
    ++number.digits[position];
  } else {
    number.digits.front() = '1';
    ++number.exponent;
  }
}

void drop_trailing_zeros(std::string& digits) { digits.erase(digits.find_last_not_of('0') + 1); }

// Whole numbers get their zeros up to the point and no point; below 1 the
// point comes first, without a 0 before it.
Text fixed_notation(const DecimalDigits& number) {
  const std::string& digits = number.digits;
  const int count = static_cast<int>(digits.size());
  const int point = number.exponent;
  if (point >= count) return digits + std::string(point - count, '0');
  if (point > 0) return digits.substr(0, point) + '.' + digits.substr(point);
  return '.' + std::string(-point, '0') + digits;
}

// d1[.d2...]E, the exponent's sign, then the exponent without leading zeros.
Text exponent_notation(const DecimalDigits& number) {
  const std::string& digits = number.digits;
  Text text(1, digits.front());
  if (digits.size() > 1) text += '.' + digits.substr(1);
  const int power = number.exponent - 1;
  text += power >= 0 ? "E+" : "E-";
  text += std::to_string(power >= 0 ? power : -power);
  return text;
}

}  // namespace

Text format_number(double value, int significant_digits) {
  if (value == 0) return " 0 ";
  const bool negative = value < 0;
  DecimalDigits number = leading_digits(negative ? -value : value);
  round_half_up_to(number, significant_digits);
  drop_trailing_zeros(number.digits);
  const int count = static_cast<int>(number.digits.size());
  const bool fits_fixed =
      number.exponent <= significant_digits && count - number.exponent <= significant_digits;
  Text text(1, negative ? '-' : ' ');
  text += fits_fixed ? fixed_notation(number) : exponent_notation(number);
  text += ' ';
  return text;
}

}  // namespace mandel16
