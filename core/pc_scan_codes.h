#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The PC keyboard's scan codes (set 1) of the keys that the program's key
// presses are told apart by: the line editor acts on Left arrow's, and the
// window's keyboard and the replay tool's key names both give these.
namespace mandel16::pc_scan {

// Ctrl+Break puts a key press of code 0 with no scan code either in the queue.
inline constexpr std::uint8_t ctrl_break = 0;
inline constexpr std::uint8_t esc = 1;
inline constexpr std::uint8_t backspace = 14;
inline constexpr std::uint8_t tab = 15;
inline constexpr std::uint8_t enter = 28;
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t keypad_centre = 76;  // the keypad's 5 with Num Lock off
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;

// The function keys F1 to F24: F1 to F10 lie in one run of codes from 59; the
// later keys found room where the codes had gaps: F11 and F12 at 87 and 88,
// F13 to F23 from 100, F24 at 118.
inline constexpr int function_keys = 24;
constexpr std::uint8_t function_key(int number) {
  constexpr std::array<std::uint8_t, function_keys> codes = {59,  60,  61,  62,  63,  64,
                                                             65,  66,  67,  68,  87,  88,
                                                             100, 101, 102, 103, 104, 105,
                                                             106, 107, 108, 109, 110, 118};
  return codes[static_cast<std::size_t>(number - 1)];
}

// The letter keys, A to Z, in the order of the keyboard's rows.
constexpr std::uint8_t letter(char upper_case_letter) {
  constexpr std::array<std::uint8_t, 26> codes = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                  36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                  31, 20, 22, 47, 17, 45, 21, 44};
  return codes[static_cast<std::size_t>(upper_case_letter - 'A')];
}

}  // namespace mandel16::pc_scan
