#pragma once

#include <SDL_events.h>
#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>

#include "core/key.h"

namespace mandel16 {

// The PC keyboard's scan code (set 1) of the key in `scancode`'s place on the
// keyboard, or 0 for a key the PC keyboard does not have.
std::uint8_t pc_scan_code(SDL_Scancode scancode);

// The key press that a key-down event makes on its own: Enter, Backspace, Esc
// and Tab, Ctrl with a letter (codes 1 to 26), and the keys without a
// character (code 0: arrows, Home, End, Page Up and Down, Insert, Delete, F1
// to F24, the keypad's editing keys, and Ctrl+Break, which has no scan code
// either). Nothing for a key whose character arrives in the text-input event
// that follows it, nor for the keys that reach no program on the PC: the
// modifiers and lock keys alone, Print Screen, Pause without Ctrl, the Menu
// and Windows keys.
std::optional<Key> key_from_keysym(const SDL_Keysym& keysym);

// Alt+Enter (either Enter, either Alt, without Ctrl or AltGr), the window's
// own key: it switches between a window and the full screen and is no key
// press of the program.
bool is_full_screen_toggle(const SDL_Keysym& keysym);

// The keypad's digits and point: editing keys while Num Lock is off (the
// centre key, 5, one without a character), digits (in a text-input event
// after the key-down) while it is on.
bool is_keypad_editing_key(SDL_Scancode scancode);

// Turns the window's keyboard events into key presses, each press once: a
// printable character comes from the text-input event only, with the scan
// code of the key-down event just before it. A keypad editing key waits for
// the event after it: when that is its digit, the press is the digit. The
// text decides rather than the Num Lock state that SDL keeps, which can
// disagree with the system's.
class KeyTranslator {
 public:
  void take_event(const SDL_Event& event, KeyQueue& keys);

  // To be called when the event queue has run empty: a keypad key that no
  // digit followed is its editing key, and a text that comes later is typed
  // by no key.
  void events_drained(KeyQueue& keys);

 private:
  void queue_keypad_key(KeyQueue& keys);

  // The scan code of the last key pressed that may have left its character to
  // a text-input event; 0 when there is none.
  std::uint8_t text_scan_ = 0;
  // The keypad editing key just pressed, until it is known whether its digit
  // follows.
  std::optional<Key> keypad_key_;
};

}  // namespace mandel16
