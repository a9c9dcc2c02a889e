#include "platform/windows_keys.h"

#include <windows.h>

#include <optional>

#include "platform/cp437.h"

namespace mandel16 {
namespace {

// The key-down message's bits above its repeat count.
constexpr std::uint32_t scan_code_shift = 16;
constexpr std::uint32_t e0_prefix_bit = 1u << 24;
constexpr std::uint32_t held_before_bit = 1u << 30;

// The place of the key, by its scan code; the keys whose scan code Windows
// reports otherwise than the PC keyboard sends it, by their virtual key.
UsbKey usb_key_of(unsigned virtual_key, std::uint32_t flags) {
  switch (virtual_key) {
    case VK_PAUSE:
    case VK_CANCEL:  // Ctrl+Pause, which is Break
      return usb_key::pause;
    case VK_NUMLOCK:
      return usb_key::num_lock;
    case VK_SNAPSHOT:
      return usb_key::print_screen;
    case VK_LWIN:
      return usb_key::left_gui;
    case VK_RWIN:
      return usb_key::right_gui;
    case VK_APPS:
      return usb_key::application;
    default:
      return usb_key_of_pc_scan(static_cast<std::uint8_t>(flags >> scan_code_shift),
                                (flags & e0_prefix_bit) != 0);
  }
}

// With Num Lock on the keypad's digit keys name themselves as digits, which
// their character message types.
bool types_keypad_digit(unsigned virtual_key) {
  return (virtual_key >= VK_NUMPAD0 && virtual_key <= VK_NUMPAD9) || virtual_key == VK_DECIMAL;
}

}  // namespace

WindowsKeyTranslator::KeyDown WindowsKeyTranslator::take_key_down(unsigned virtual_key,
                                                                  std::uint32_t flags,
                                                                  KeyModifiers held,
                                                                  KeyQueue& keys) {
  const UsbKey key = usb_key_of(virtual_key, flags);
  text_scan_ = 0;
  if (is_full_screen_toggle(key, held)) {
    return flags & held_before_bit ? KeyDown::queued : KeyDown::toggles_full_screen;
  }
  if (virtual_key == VK_F4 && held.alt && !held.ctrl) return KeyDown::closes;
  // Ctrl with a letter goes by the letter of the layout, which the virtual key names.
  const char32_t letter = virtual_key >= 'A' && virtual_key <= 'Z' ? U'a' + (virtual_key - 'A') : 0;
  const std::optional<Key> press =
      types_keypad_digit(virtual_key) ? std::nullopt : key_without_character(key, held, letter);
  if (press) {
    keys.push_back(*press);
    return KeyDown::queued;
  }
  text_scan_ = pc_scan_code(key);
  return KeyDown::leaves_character;
}

void WindowsKeyTranslator::take_character(char16_t unit, KeyQueue& keys) {
  if (unit >= 0xD800 && unit < 0xDC00) {
    high_surrogate_ = unit;
    return;
  }
  char32_t character = unit;
  if (unit >= 0xDC00 && unit < 0xE000) {
    if (high_surrogate_ == 0) return;
    character = 0x10000 + ((char32_t{high_surrogate_} - 0xD800) << 10) + (unit - 0xDC00);
  }
  high_surrogate_ = 0;
  // The control characters come from their key-downs, which make no character message.
  if (character < 0x20 || character == 0x7F) return;
  if (const std::optional<std::uint8_t> code = cp437_from_unicode(character))
    keys.push_back(Key{*code, text_scan_});
  text_scan_ = 0;
}

void WindowsKeyTranslator::messages_drained() { text_scan_ = 0; }

}  // namespace mandel16
