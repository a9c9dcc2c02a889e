#pragma once

#include <cstdint>

#include "core/key.h"
#include "platform/usb_keys.h"

namespace mandel16 {

// The window's keyboard messages on Windows as the program's key presses, by
// the keys' places of platform/usb_keys.h: a key-down message (WM_KEYDOWN,
// WM_SYSKEYDOWN) names the place by its scan code, and a printable character
// comes in the character message (WM_CHAR, WM_SYSCHAR) that the system makes
// from it in the keyboard's layout, with the scan code of the key-down before it.
class WindowsKeyTranslator {
 public:
  // What a key-down does.
  enum class KeyDown {
    queued,               // made its key press, or none: no character message is wanted
    leaves_character,     // its character, if any, is to be made (TranslateMessage)
    toggles_full_screen,  // Alt+Enter, the window's own key (not when held down)
    closes,               // Alt+F4, the window's own key
  };

  // `virtual_key` and `flags` as the message's wParam and lParam.
  KeyDown take_key_down(unsigned virtual_key, std::uint32_t flags, KeyModifiers held,
                        KeyQueue& keys);

  // A character message's UTF-16 unit; a character outside code page 437 is
  // typed by no key.
  void take_character(char16_t unit, KeyQueue& keys);

  // To be called when the message queue has run empty: a character that comes
  // later is typed by no key.
  void messages_drained();

 private:
  std::uint8_t text_scan_ = 0;
  char16_t high_surrogate_ = 0;
};

}  // namespace mandel16
