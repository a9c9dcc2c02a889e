#include "platform/usb_keys.h"

#include <array>
#include <utility>

#include "core/pc_scan_codes.h"

namespace mandel16 {
namespace {

using namespace usb_key;

// The largest usage of a key that the PC keyboard has (the right GUI key).
constexpr std::size_t usage_count = right_gui + 1;

// Where the PC keyboard has each key: its set-1 scan code by usage.
constexpr auto pc_scan_codes = [] {
  std::array<std::uint8_t, usage_count> table{};
  for (UsbKey key = a; key <= z; ++key)
    table[key] = pc_scan::letter(static_cast<char>('A' + key - a));
  // The digit row: 1 to 9, then 0, as scan codes 2 to 11.
  for (UsbKey key = digit_1; key <= digit_0; ++key)
    table[key] = static_cast<std::uint8_t>(2 + key - digit_1);
  for (int number = 1; number <= pc_scan::function_keys; ++number)
    table[usb_key::function_key(number)] = pc_scan::function_key(number);
  // Two keys a line.
  // clang-format off
  constexpr std::pair<UsbKey, std::uint8_t> keys[] = {
      {escape, pc_scan::esc},          {minus, 12},
      {equals, 13},                    {backspace, pc_scan::backspace},
      {tab, pc_scan::tab},             {left_bracket, 26},
      {right_bracket, 27},             {enter, pc_scan::enter},
      {keypad_enter, pc_scan::enter},  {left_ctrl, 29},
      {right_ctrl, 29},                {semicolon, 39},
      {apostrophe, 40},                {grave, 41},
      {left_shift, 42},                {backslash, 43},
      {non_us_hash, 43},               {comma, 51},
      {period, 52},                    {slash, 53},
      {keypad_divide, 53},             {right_shift, 54},
      {keypad_multiply, 55},           {left_alt, 56},
      {right_alt, 56},                 {space, 57},
      {caps_lock, 58},                 {num_lock, 69},
      {scroll_lock, 70},               {keypad_digit(7), pc_scan::home},
      {home, pc_scan::home},           {keypad_digit(8), pc_scan::up},
      {up, pc_scan::up},               {keypad_digit(9), pc_scan::page_up},
      {page_up, pc_scan::page_up},     {keypad_minus, 74},
      {keypad_digit(4), pc_scan::left}, {left, pc_scan::left},
      {keypad_digit(5), pc_scan::keypad_centre}, {keypad_digit(6), pc_scan::right},
      {right, pc_scan::right},         {keypad_plus, 78},
      {keypad_digit(1), pc_scan::end}, {end, pc_scan::end},
      {keypad_digit(2), pc_scan::down}, {down, pc_scan::down},
      {keypad_digit(3), pc_scan::page_down}, {page_down, pc_scan::page_down},
      {keypad_digit(0), pc_scan::insert}, {insert, pc_scan::insert},
      {keypad_period, pc_scan::del},   {del, pc_scan::del},
      {non_us_backslash, 86},
  };
  // clang-format on
  for (const auto& [key, scan] : keys) table[key] = scan;
  return table;
}();

constexpr std::uint8_t no_character = 0;

// The keys that make a press of code 0 in any case: told apart by their scan code.
bool has_no_character(UsbKey key) {
  const bool function_key = (key >= f1 && key <= f12) || (key >= f13 && key <= f24);
  const bool editing_key = key >= insert && key <= up;
  return function_key || editing_key;
}

// The keys whose scan code comes after the E0 prefix: those that the PC's
// enhanced keyboard added beside keys of the same code.
bool has_e0_prefix(UsbKey key) {
  return key == keypad_enter || key == right_ctrl || key == right_alt || key == keypad_divide ||
         (key >= insert && key <= up);
}

}  // namespace

std::uint8_t pc_scan_code(UsbKey key) { return key < usage_count ? pc_scan_codes[key] : 0; }

UsbKey usb_key_of_pc_scan(std::uint8_t scan, bool e0_prefix) {
  if (scan == 0) return 0;
  for (UsbKey key = 0; key < usage_count; ++key)
    if (pc_scan_codes[key] == scan && has_e0_prefix(key) == e0_prefix) return key;
  return 0;
}

bool is_keypad_editing_key(UsbKey key) { return key >= keypad_1 && key <= keypad_period; }

bool is_full_screen_toggle(UsbKey key, KeyModifiers modifiers) {
  return (key == enter || key == keypad_enter) && modifiers.alt && !modifiers.ctrl &&
         !modifiers.alt_gr;
}

std::optional<Key> key_without_character(UsbKey key, KeyModifiers modifiers, char32_t letter) {
  const std::uint8_t scan = pc_scan_code(key);
  switch (key) {
    case enter:
    case keypad_enter:
      return Key{key_enter, scan};
    case backspace:
      return Key{key_backspace, scan};
    case escape:
      return Key{key_esc, scan};
    case tab:
      return Key{key_tab, scan};
    default:
      break;
  }
  if (has_no_character(key) || is_keypad_editing_key(key)) return Key{no_character, scan};
  // Pause reaches no program, but with Ctrl it is Break, an ordinary key.
  if (key == pause && modifiers.ctrl) return Key{no_character, pc_scan::ctrl_break};
  // With Ctrl a letter key types a control character, which no text gives.
  // Alt or AltGr with Ctrl (AltGr is Ctrl+Alt on some systems) types the key's
  // third character instead, as text.
  const bool ctrl_alone = modifiers.ctrl && !modifiers.alt && !modifiers.alt_gr;
  if (ctrl_alone && letter >= U'a' && letter <= U'z') {
    return Key{static_cast<std::uint8_t>(letter - U'a' + 1), scan};
  }
  return std::nullopt;
}

}  // namespace mandel16
