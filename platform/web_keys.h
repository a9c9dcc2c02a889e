#pragma once

#include <optional>
#include <string_view>

#include "core/key.h"
#include "platform/usb_keys.h"

namespace mandel16 {

// A key-down event of the page, as the browser describes it: `code` names the
// key's place ("KeyA", "Enter", "Numpad4"), `key` what it types in the
// keyboard's layout: one character ("a", "é", " "), or a name ("Enter",
// "ArrowLeft", "Dead", "Shift"). The browser reports AltGr as Ctrl+Alt, or
// as no modifier at all. A keyboard on a touch screen may name no place: an
// empty `code`, and `key` "Unidentified" for a key whose text comes later as
// input, or the key's name ("Enter", "Backspace").
struct PageKeyDown {
  std::string_view code;
  std::string_view key;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
};

// The key's place named by the browser's `code`, or 0 for a place the program
// does not know.
UsbKey usb_key_of_code(std::string_view code);

// What a key-down does on the page: Alt+Enter switches the full screen; a
// key press of the program; or nothing, and the browser keeps the key (a
// modifier alone, a dead key, a character outside code page 437, a shortcut
// with the Meta key).
struct PageKeyAction {
  bool toggles_full_screen = false;
  std::optional<Key> key;
};
PageKeyAction action_of_key_down(const PageKeyDown& event);

}  // namespace mandel16
