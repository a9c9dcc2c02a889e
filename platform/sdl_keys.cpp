/*
 * Turns SDL key and text events into the program's keys, looking keys up by their USB usage. A
 * key-down queues its key at once, holds a keypad key back, or leaves a scan code for the text
 * event that brings the character. The held key and the scan code last between calls, so events
 * must be taken in order and events_drained called after them.
 */
#include "platform/sdl_keys.h"

#include <string>

#include "platform/cp437.h"
#include "platform/usb_keys.h"

namespace mandel16 {
namespace {

// SDL numbers its scancodes as the USB keyboard's usages.
static_assert(SDL_SCANCODE_A == usb_key::a && SDL_SCANCODE_RETURN == usb_key::enter &&
              SDL_SCANCODE_F1 == usb_key::f1 && SDL_SCANCODE_F13 == usb_key::f13 &&
              SDL_SCANCODE_PAUSE == usb_key::pause &&
              SDL_SCANCODE_KP_ENTER == usb_key::keypad_enter &&
              SDL_SCANCODE_NONUSBACKSLASH == usb_key::non_us_backslash &&
              SDL_SCANCODE_RGUI == usb_key::right_gui);

UsbKey usb_key_of(SDL_Scancode scancode) {
  return scancode < 0 ? UsbKey{0} : static_cast<UsbKey>(scancode);
}

KeyModifiers modifiers_of(const SDL_Keysym& keysym) {
  return {.ctrl = (keysym.mod & KMOD_CTRL) != 0,
          .alt = (keysym.mod & KMOD_ALT) != 0,
          .alt_gr = (keysym.mod & KMOD_MODE) != 0};
}

}  // namespace

std::uint8_t pc_scan_code(SDL_Scancode scancode) { return pc_scan_code(usb_key_of(scancode)); }

bool is_keypad_editing_key(SDL_Scancode scancode) {
  return is_keypad_editing_key(usb_key_of(scancode));
}

bool is_full_screen_toggle(const SDL_Keysym& keysym) {
  return is_full_screen_toggle(usb_key_of(keysym.scancode), modifiers_of(keysym));
}

std::optional<Key> key_from_keysym(const SDL_Keysym& keysym) {
  // The letter follows the keyboard layout, the scancode the key's place, so the two may differ; 0
  // stands for no letter from a to z.
  const char32_t letter =
      keysym.sym >= SDLK_a && keysym.sym <= SDLK_z ? static_cast<char32_t>(keysym.sym) : 0;
  return key_without_character(usb_key_of(keysym.scancode), modifiers_of(keysym), letter);
}

void KeyTranslator::take_event(const SDL_Event& event, KeyQueue& keys) {
  if (event.type == SDL_KEYDOWN) {
    // Another key-down shows that no digit followed the held keypad key, which goes first to keep
    // the typing order.
    queue_keypad_key(keys);
    const SDL_Keysym& keysym = event.key.keysym;
    const std::optional<Key> key = key_from_keysym(keysym);
    if (!key) {
      text_scan_ = pc_scan_code(keysym.scancode);
    } else if (is_keypad_editing_key(keysym.scancode)) {
      // Not queued yet: if its digit follows, that takes this scan code instead.
      keypad_key_ = key;
      text_scan_ = key->scan;
    } else {
      keys.push_back(*key);
      text_scan_ = 0;
    }
  } else if (event.type == SDL_TEXTINPUT) {
    // The text replaces the held editing key; queuing both would make two keys of one press.
    keypad_key_.reset();
    // A text of several characters (an input method's composition) belongs to
    // no single key.
    const std::u32string characters = decode_utf8(event.text.text);
    const std::uint8_t scan = characters.size() == 1 ? text_scan_ : 0;
    for (const char32_t character : characters) {
      // A character that the code page lacks is dropped without a key.
      if (const std::optional<std::uint8_t> code = cp437_from_unicode(character)) {
        keys.push_back(Key{*code, scan});
      }
    }
    // One key-down lends its scan code to one text; a second text without a key-down gets 0.
    text_scan_ = 0;
  }
}

void KeyTranslator::events_drained(KeyQueue& keys) {
  queue_keypad_key(keys);
  // A key's text arrives together with its key-down; a later text is typed
  // by no key.
  text_scan_ = 0;
}

void KeyTranslator::queue_keypad_key(KeyQueue& keys) {
  if (keypad_key_) keys.push_back(*keypad_key_);
  keypad_key_.reset();
}

}  // namespace mandel16
