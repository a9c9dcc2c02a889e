#include "platform/web_keys.h"

#include <string>
#include <utility>

#include "platform/cp437.h"

namespace mandel16 {
namespace {

using namespace usb_key;

// The browser's names of the keys' places whose names follow no pattern.
constexpr std::pair<std::string_view, UsbKey> named_places[] = {
    {"Enter", enter},
    {"Escape", escape},
    {"Backspace", backspace},
    {"Tab", tab},
    {"Space", space},
    {"Minus", minus},
    {"Equal", equals},
    {"BracketLeft", left_bracket},
    {"BracketRight", right_bracket},
    {"Backslash", backslash},
    {"Semicolon", semicolon},
    {"Quote", apostrophe},
    {"Backquote", grave},
    {"Comma", comma},
    {"Period", period},
    {"Slash", slash},
    {"CapsLock", caps_lock},
    {"PrintScreen", print_screen},
    {"ScrollLock", scroll_lock},
    {"Pause", pause},
    {"Insert", insert},
    {"Home", home},
    {"PageUp", page_up},
    {"Delete", del},
    {"End", end},
    {"PageDown", page_down},
    {"ArrowRight", right},
    {"ArrowLeft", left},
    {"ArrowDown", down},
    {"ArrowUp", up},
    {"NumLock", num_lock},
    {"NumpadDivide", keypad_divide},
    {"NumpadMultiply", keypad_multiply},
    {"NumpadSubtract", keypad_minus},
    {"NumpadAdd", keypad_plus},
    {"NumpadEnter", keypad_enter},
    {"NumpadDecimal", keypad_period},
    {"IntlBackslash", non_us_backslash},
    {"ContextMenu", application},
    {"ControlLeft", left_ctrl},
    {"ShiftLeft", left_shift},
    {"AltLeft", left_alt},
    {"MetaLeft", left_gui},
    {"ControlRight", right_ctrl},
    {"ShiftRight", right_shift},
    {"AltRight", right_alt},
    {"MetaRight", right_gui},
};

// The number after `prefix` in `code` ("F7", "Digit3"), or -1.
int number_after(std::string_view code, std::string_view prefix) {
  if (!code.starts_with(prefix) || code.size() == prefix.size() || code.size() > prefix.size() + 2)
    return -1;
  int number = 0;
  for (const char digit : code.substr(prefix.size())) {
    if (digit < '0' || digit > '9') return -1;
    number = number * 10 + (digit - '0');
  }
  return number;
}

// The one character that `key` types, or nothing for a key's name.
std::optional<char32_t> typed_character(std::string_view key) {
  const std::u32string characters = decode_utf8(key);
  // Counting decoded characters rather than bytes lets "é" through, two bytes but one character,
  // while "Enter" gives five and is refused.
  if (characters.size() != 1) return std::nullopt;
  return characters.front();
}

}  // namespace

UsbKey usb_key_of_code(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
    return static_cast<UsbKey>(a + (code[3] - 'A'));
  if (const int digit = number_after(code, "Digit"); digit >= 0 && digit <= 9)
    return static_cast<UsbKey>(digit == 0 ? digit_0 : digit_1 + digit - 1);
  if (const int digit = number_after(code, "Numpad"); digit >= 0 && digit <= 9)
    return keypad_digit(digit);
  if (const int number = number_after(code, "F"); number >= 1 && number <= 24)
    return function_key(number);
  for (const auto& [name, key] : named_places)
    if (name == code) return key;
  return 0;
}

PageKeyAction action_of_key_down(const PageKeyDown& event) {
  const std::optional<char32_t> character = typed_character(event.key);
  UsbKey place = usb_key_of_code(event.code);
  // A device's own keyboard on the screen names no place ("" or "Unidentified")
  // for its Enter, Backspace and Esc: the key's name tells, as these names are
  // the places' names too.
  if (place == 0 && !character) place = usb_key_of_code(event.key);
  const KeyModifiers modifiers{.ctrl = event.ctrl, .alt = event.alt, .alt_gr = false};
  if (is_full_screen_toggle(place, modifiers))
    return {.toggles_full_screen = true, .key = std::nullopt};
  // The Meta key's combinations are the browser's and the desktop's shortcuts.
  if (event.meta) return {};
  const auto typed = [&]() -> PageKeyAction {
    const std::optional<std::uint8_t> code = cp437_from_unicode(*character);
    if (!code) return {};
    return {.toggles_full_screen = false, .key = Key{*code, pc_scan_code(place)}};
  };
  // A keypad key types its digit while Num Lock is on, which only the
  // character tells.
  if (character && is_keypad_editing_key(place)) return typed();
  const char32_t letter = character && *character >= U'A' && *character <= U'Z'
                              ? *character - U'A' + U'a'
                              : character.value_or(0);
  if (const std::optional<Key> key = key_without_character(place, modifiers, letter))
    return {.toggles_full_screen = false, .key = key};
  if (character) return typed();
  return {};
}

}  // namespace mandel16
