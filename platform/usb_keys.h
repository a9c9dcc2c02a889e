#pragma once

#include <cstdint>
#include <optional>

#include "core/key.h"

// Keys by their place on the keyboard, numbered as the USB keyboard's usages
// (HID usage page 7). The window's scancodes and the browser's key codes both
// name these places, so both keyboards turn a press into the program's key the
// same way, here.
namespace mandel16 {

using UsbKey = std::uint16_t;

namespace usb_key {

inline constexpr UsbKey a = 0x04;  // the letters follow in alphabetical order, to z
inline constexpr UsbKey z = 0x1D;
inline constexpr UsbKey digit_1 = 0x1E;  // the digits follow, 1 to 9 and 0
inline constexpr UsbKey digit_0 = 0x27;
inline constexpr UsbKey enter = 0x28;
inline constexpr UsbKey escape = 0x29;
inline constexpr UsbKey backspace = 0x2A;
inline constexpr UsbKey tab = 0x2B;
inline constexpr UsbKey space = 0x2C;
inline constexpr UsbKey minus = 0x2D;
inline constexpr UsbKey equals = 0x2E;
inline constexpr UsbKey left_bracket = 0x2F;
inline constexpr UsbKey right_bracket = 0x30;
inline constexpr UsbKey backslash = 0x31;
inline constexpr UsbKey non_us_hash = 0x32;
inline constexpr UsbKey semicolon = 0x33;
inline constexpr UsbKey apostrophe = 0x34;
inline constexpr UsbKey grave = 0x35;
inline constexpr UsbKey comma = 0x36;
inline constexpr UsbKey period = 0x37;
inline constexpr UsbKey slash = 0x38;
inline constexpr UsbKey caps_lock = 0x39;
inline constexpr UsbKey f1 = 0x3A;  // F2 to F12 follow
inline constexpr UsbKey f12 = 0x45;
inline constexpr UsbKey print_screen = 0x46;
inline constexpr UsbKey scroll_lock = 0x47;
inline constexpr UsbKey pause = 0x48;
inline constexpr UsbKey insert = 0x49;
inline constexpr UsbKey home = 0x4A;
inline constexpr UsbKey page_up = 0x4B;
inline constexpr UsbKey del = 0x4C;
inline constexpr UsbKey end = 0x4D;
inline constexpr UsbKey page_down = 0x4E;
inline constexpr UsbKey right = 0x4F;
inline constexpr UsbKey left = 0x50;
inline constexpr UsbKey down = 0x51;
inline constexpr UsbKey up = 0x52;
inline constexpr UsbKey num_lock = 0x53;
inline constexpr UsbKey keypad_divide = 0x54;
inline constexpr UsbKey keypad_multiply = 0x55;
inline constexpr UsbKey keypad_minus = 0x56;
inline constexpr UsbKey keypad_plus = 0x57;
inline constexpr UsbKey keypad_enter = 0x58;
inline constexpr UsbKey keypad_1 = 0x59;  // the keypad's digits follow, 1 to 9 and 0
inline constexpr UsbKey keypad_0 = 0x62;
inline constexpr UsbKey keypad_period = 0x63;
inline constexpr UsbKey non_us_backslash = 0x64;
inline constexpr UsbKey application = 0x65;
inline constexpr UsbKey f13 = 0x68;  // F14 to F24 follow
inline constexpr UsbKey f24 = 0x73;
inline constexpr UsbKey left_ctrl = 0xE0;
inline constexpr UsbKey left_shift = 0xE1;
inline constexpr UsbKey left_alt = 0xE2;
inline constexpr UsbKey left_gui = 0xE3;
inline constexpr UsbKey right_ctrl = 0xE4;
inline constexpr UsbKey right_shift = 0xE5;
inline constexpr UsbKey right_alt = 0xE6;
inline constexpr UsbKey right_gui = 0xE7;

// The place of function key F`number`, 1 to 24.
constexpr UsbKey function_key(int number) {
  return static_cast<UsbKey>(number <= 12 ? f1 + number - 1 : f13 + number - 13);
}

// The keypad's key with the digit `digit`.
constexpr UsbKey keypad_digit(int digit) {
  return static_cast<UsbKey>(digit == 0 ? keypad_0 : keypad_1 + digit - 1);
}

}  // namespace usb_key

// The modifiers held with a key. AltGr is its own modifier on some systems and
// Ctrl+Alt on others; either way it types a key's third character.
struct KeyModifiers {
  bool ctrl = false;
  bool alt = false;
  bool alt_gr = false;
};

// The PC keyboard's scan code (set 1) of the key in that place, or 0 for a key
// the PC keyboard does not have.
std::uint8_t pc_scan_code(UsbKey key);

// The place of the key whose PC scan code (set 1) is `scan`, sent with the
// E0 prefix or without: the inverse of pc_scan_code, which the E0 prefix makes
// whole (the keypad's Enter, the right Ctrl and Alt, the keypad's /, and the
// editing keys beside the keypad send it). 0 for a code of no such key.
UsbKey usb_key_of_pc_scan(std::uint8_t scan, bool e0_prefix);

// The key press that a key makes without a character of its own: Enter,
// Backspace, Esc and Tab, Ctrl with a letter (codes 1 to 26), and the keys
// without a character (code 0: arrows, Home, End, Page Up and Down, Insert,
// Delete, F1 to F24, the keypad's editing keys, and Ctrl+Break, which has no
// scan code either). `letter` is the lower-case letter that the key types in
// the keyboard's layout, if any: Ctrl+A goes by the letter, wherever the
// layout has it. Nothing for a key that types a character, nor for the keys
// that reach no program on the PC: the modifiers and lock keys alone, Print
// Screen, Pause without Ctrl, the Menu and Windows keys.
std::optional<Key> key_without_character(UsbKey key, KeyModifiers modifiers, char32_t letter);

// The keypad's digits and point: editing keys while Num Lock is off (the
// centre key, 5, one without a character), digits while it is on.
bool is_keypad_editing_key(UsbKey key);

// Alt+Enter (either Enter, either Alt, without Ctrl or AltGr), the display's
// own key: it switches between a window and the full screen and is no key
// press of the program.
bool is_full_screen_toggle(UsbKey key, KeyModifiers modifiers);

}  // namespace mandel16
