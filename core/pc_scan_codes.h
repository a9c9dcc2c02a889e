#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The PC keyboard's scan codes (set 1) of the keys that the program's key
// presses are told apart by: the line editor acts on Left arrow's, and the
// window's keyboard and the replay tool's key names both give these.
namespace mandel16::pc_scan {

inline constexpr std::uint8_t esc = 1;
inline constexpr std::uint8_t backspace = 14;
inline constexpr std::uint8_t tab = 15;
inline constexpr std::uint8_t enter = 28;
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;

// F1 to F10 lie in one run of codes, from 59.
constexpr std::uint8_t function_key(int number) { return static_cast<std::uint8_t>(58 + number); }

// The letter keys, A to Z, in the order of the keyboard's rows.
constexpr std::uint8_t letter(char upper_case_letter) {
  constexpr std::array<std::uint8_t, 26> codes = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                  36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                  31, 20, 22, 47, 17, 45, 21, 44};
  return codes[static_cast<std::size_t>(upper_case_letter - 'A')];
}

}  // namespace mandel16::pc_scan
