/*
 * Checks how SDL keyboard events become key presses, each a character code paired with a PC scan
 * code. Keys such as Enter, the arrows or Ctrl with a letter yield their press from the key-down
 * event alone. A printable key yields nothing there: KeyTranslator takes the character from the
 * text event that follows and adds the scan code of the key before it. Keypad keys are held back
 * until a text, another key or the end of the events decides between digit and editing key, so
 * events_drained() has to follow the last event.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdl_keys.h"

namespace mandel16 {
namespace {

// --- key-down events ---

SDL_Keysym keysym(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  // Starts from a zeroed structure, so a field that is not set here has a known value.
  SDL_Keysym result{};
  result.scancode = scancode;
  result.sym = sym;
  result.mod = mod;
  return result;
}

TEST(KeyFromKeysym, KeysThatMakeTheirPressThemselves) {
  struct Case {
    SDL_Keysym keysym;
    Key key;
  };
  // The expected pairs are code, then scan code. Ctrl with a letter gives the letter's place in
  // the alphabet, so C is 3 and Z is 26, while the scan code follows the physical key.
  const Case cases[] = {
      {keysym(SDL_SCANCODE_RETURN, SDLK_RETURN), {13, 28}},
      {keysym(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), {13, 28}},
      {keysym(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), {8, 14}},
      {keysym(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), {27, 1}},
      {keysym(SDL_SCANCODE_TAB, SDLK_TAB), {9, 15}},
      {keysym(SDL_SCANCODE_UP, SDLK_UP), {0, 72}},
      {keysym(SDL_SCANCODE_DOWN, SDLK_DOWN), {0, 80}},
      {keysym(SDL_SCANCODE_LEFT, SDLK_LEFT), {0, 75}},
      {keysym(SDL_SCANCODE_RIGHT, SDLK_RIGHT), {0, 77}},
      {keysym(SDL_SCANCODE_HOME, SDLK_HOME), {0, 71}},
      {keysym(SDL_SCANCODE_END, SDLK_END), {0, 79}},
      {keysym(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP), {0, 73}},
      {keysym(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN), {0, 81}},
      {keysym(SDL_SCANCODE_INSERT, SDLK_INSERT), {0, 82}},
      {keysym(SDL_SCANCODE_DELETE, SDLK_DELETE), {0, 83}},
      {keysym(SDL_SCANCODE_F1, SDLK_F1), {0, 59}},
      {keysym(SDL_SCANCODE_F5, SDLK_F5), {0, 63}},
      {keysym(SDL_SCANCODE_F10, SDLK_F10), {0, 68}},
      {keysym(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL), {1, 30}},
      {keysym(SDL_SCANCODE_C, SDLK_c, KMOD_RCTRL), {3, 46}},
      {keysym(SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL | KMOD_LSHIFT), {26, 44}},
      // On a French layout the key in the Q place types A: Ctrl+A by its letter.
      {keysym(SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL), {1, 16}},
      // Keypad editing keys, unless their digit follows (see KeyTranslator).
      {keysym(SDL_SCANCODE_KP_4, SDLK_KP_4), {0, 75}},
      {keysym(SDL_SCANCODE_KP_7, SDLK_KP_7), {0, 71}},
      {keysym(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD), {0, 83}},
      {keysym(SDL_SCANCODE_KP_5, SDLK_KP_5), {0, 76}},
      // Ctrl+Break, as Ctrl makes the Pause key: neither a character nor a scan code.
      {keysym(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL), {0, 0}},
      {keysym(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_RCTRL | KMOD_LSHIFT), {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_from_keysym(c.keysym), std::optional<Key>(c.key))
        << SDL_GetScancodeName(c.keysym.scancode) << " mod " << c.keysym.mod;
  }
}

TEST(KeyFromKeysym, KeysThatLeaveTheirCharacterToTextInput) {
  // No value here means that the key-down event makes no press by itself, not that the key is
  // dead. Ctrl+1 is in the list because only letters have a control code here.
  const SDL_Keysym keysyms[] = {
      keysym(SDL_SCANCODE_A, SDLK_a),
      keysym(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT),
      keysym(SDL_SCANCODE_SPACE, SDLK_SPACE),
      keysym(SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL),
      // AltGr, also as Ctrl+Alt, types the key's third character.
      keysym(SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL | KMOD_RALT),
      keysym(SDL_SCANCODE_Q, SDLK_q, KMOD_MODE | KMOD_LCTRL),
      keysym(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT),
      keysym(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL),
  };
  for (const SDL_Keysym& k : keysyms) {
    EXPECT_EQ(key_from_keysym(k), std::nullopt)
        << SDL_GetScancodeName(k.scancode) << " mod " << k.mod;
  }
}

TEST(KeyFromKeysym, EveryFunctionKeyIsCodeZeroWithItsScanCode) {
  struct Case {
    SDL_Scancode scancode;
    std::uint8_t scan;
  };
  // The scan codes are not one run: they jump from 68 to 87 after F10, from 88 to 100 after F12
  // and from 110 to 118 before F24. A formula counting up from F1 would fail.
  const Case cases[] = {
      {SDL_SCANCODE_F1, 59},   {SDL_SCANCODE_F2, 60},   {SDL_SCANCODE_F3, 61},
      {SDL_SCANCODE_F4, 62},   {SDL_SCANCODE_F5, 63},   {SDL_SCANCODE_F6, 64},
      {SDL_SCANCODE_F7, 65},   {SDL_SCANCODE_F8, 66},   {SDL_SCANCODE_F9, 67},
      {SDL_SCANCODE_F10, 68},  {SDL_SCANCODE_F11, 87},  {SDL_SCANCODE_F12, 88},
      {SDL_SCANCODE_F13, 100}, {SDL_SCANCODE_F14, 101}, {SDL_SCANCODE_F15, 102},
      {SDL_SCANCODE_F16, 103}, {SDL_SCANCODE_F17, 104}, {SDL_SCANCODE_F18, 105},
      {SDL_SCANCODE_F19, 106}, {SDL_SCANCODE_F20, 107}, {SDL_SCANCODE_F21, 108},
      {SDL_SCANCODE_F22, 109}, {SDL_SCANCODE_F23, 110}, {SDL_SCANCODE_F24, 118},
  };
  for (const Case& c : cases) {
    const SDL_Keycode sym = SDL_SCANCODE_TO_KEYCODE(c.scancode);
    // A function key gives the same press under each of these modifiers, unlike a letter, which
    // Ctrl turns into a control code.
    for (const Uint16 mod : {KMOD_NONE, KMOD_LSHIFT, KMOD_LCTRL, KMOD_RALT}) {
      EXPECT_EQ(key_from_keysym(keysym(c.scancode, sym, mod)), std::optional<Key>(Key{0, c.scan}))
          << SDL_GetScancodeName(c.scancode) << " mod " << mod;
    }
    EXPECT_EQ(pc_scan_code(c.scancode), c.scan) << SDL_GetScancodeName(c.scancode);
  }
}

// Keys that never reached a program on the PC keyboard: the BIOS kept them or
// they were only modifiers. No key press, and no text follows them.
TEST(KeyFromKeysym, KeysThatReachNoProgramMakeNoPress) {
  const SDL_Keysym keysyms[] = {
      keysym(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN),
      keysym(SDL_SCANCODE_PAUSE, SDLK_PAUSE),
      keysym(SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK),
      keysym(SDL_SCANCODE_APPLICATION, SDLK_APPLICATION),
      keysym(SDL_SCANCODE_MENU, SDLK_MENU),
      keysym(SDL_SCANCODE_LGUI, SDLK_LGUI),
      keysym(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR),
      keysym(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK),
      keysym(SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT),
  };
  for (const SDL_Keysym& k : keysyms) {
    // An empty result alone would not prove the point, since printable keys give one too. The
    // event therefore also goes through a translator.
    EXPECT_EQ(key_from_keysym(k), std::nullopt) << SDL_GetScancodeName(k.scancode);
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym = k;
    // A new translator for each key, so that nothing held from the one before can show up in this
    // queue.
    KeyTranslator translator;
    KeyQueue keys;
    translator.take_event(down, keys);
    // Without this call a key that the translator was still holding would go unnoticed, and the
    // queue would look empty for the wrong reason.
    translator.events_drained(keys);
    EXPECT_TRUE(keys.empty()) << SDL_GetScancodeName(k.scancode);
  }
}

TEST(FullScreenToggle, AltEnterIsTheWindowsKeyAndNothingElseIs) {
  struct Case {
    SDL_Keysym keysym;
    bool toggles;
  };
  // Shift and the lock keys do not matter beside Alt, but Ctrl does: Ctrl with Alt counts as AltGr
  // and cancels the toggle.
  const Case cases[] = {
      {keysym(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT), true},
      {keysym(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT), true},
      {keysym(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_LALT), true},
      {keysym(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT | KMOD_LSHIFT | KMOD_NUM | KMOD_CAPS),
       true},
      {keysym(SDL_SCANCODE_RETURN, SDLK_RETURN), false},
      {keysym(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL), false},
      // AltGr, as Ctrl+Alt or as its own modifier, is a typing key.
      {keysym(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL | KMOD_RALT), false},
      {keysym(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_MODE), false},
      {keysym(SDL_SCANCODE_A, SDLK_a, KMOD_LALT), false},
      {keysym(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT), false},
      {keysym(SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_LALT), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_full_screen_toggle(c.keysym), c.toggles)
        << SDL_GetScancodeName(c.keysym.scancode) << " mod " << c.keysym.mod;
  }
}

TEST(PcScanCode, PrintableKeysHaveTheirPlaceOnThePcKeyboard) {
  EXPECT_EQ(pc_scan_code(SDL_SCANCODE_1), 2);
  EXPECT_EQ(pc_scan_code(SDL_SCANCODE_0), 11);
  EXPECT_EQ(pc_scan_code(SDL_SCANCODE_Q), 16);
  EXPECT_EQ(pc_scan_code(SDL_SCANCODE_M), 50);
  EXPECT_EQ(pc_scan_code(SDL_SCANCODE_SPACE), 57);
  EXPECT_EQ(pc_scan_code(SDL_SCANCODE_SLASH), 53);
  EXPECT_EQ(pc_scan_code(SDL_SCANCODE_KP_MINUS), 74);
  // Zero is the answer for a key without a PC scan code.
  EXPECT_EQ(pc_scan_code(SDL_SCANCODE_APPLICATION), 0);
  EXPECT_EQ(pc_scan_code(SDL_SCANCODE_UNKNOWN), 0);
}

// --- event streams ---

SDL_Event key_down(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym = keysym(scancode, sym, mod);
  return event;
}

SDL_Event key_up(SDL_Scancode scancode, SDL_Keycode sym) {
  // Built from the key-down event with only the type changed, so both name the same key.
  SDL_Event event = key_down(scancode, sym);
  event.type = SDL_KEYUP;
  return event;
}

SDL_Event text_input(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // Copies at most one byte less than the field holds. The event was zeroed, so the text stays
  // terminated even when it is cut.
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  return event;
}

// Plays a list of events as one batch: a single translator takes them in order and is drained once
// at the end. A keypad key that comes last is thus already settled in the result.
std::vector<Key> translate(const std::vector<SDL_Event>& events) {
  KeyTranslator translator;
  KeyQueue keys;
  for (const SDL_Event& event : events) translator.take_event(event, keys);
  translator.events_drained(keys);
  return {keys.begin(), keys.end()};
}

TEST(KeyTranslator, PrintableKeyArrivesOnceWithItsScanCode) {
  // The code comes from the text and the scan code, 30, from the key-down before it. Together they
  // make one press, and the key-up adds none.
  EXPECT_EQ(translate({key_down(SDL_SCANCODE_A, SDLK_a), text_input("a"),
                       key_up(SDL_SCANCODE_A, SDLK_a)}),
            (std::vector<Key>{{'a', 30}}));
  // The Shift press adds no entry and does not lend its scan code. The text is É, code 144 in the
  // code page, with 18 from the E key.
  EXPECT_EQ(translate({key_down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT),
                       key_down(SDL_SCANCODE_E, SDLK_e, KMOD_LSHIFT), text_input("\xC3\x89")}),
            (std::vector<Key>{{144, 18}}));
}

TEST(KeyTranslator, RepeatsCountAsPresses) {
  // SDL marks the events of a held key as repeats. Dropping them would make a held Backspace
  // delete a single character.
  SDL_Event repeat = key_down(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  repeat.key.repeat = 1;
  EXPECT_EQ(translate({key_down(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), repeat}),
            (std::vector<Key>{{8, 14}, {8, 14}}));
}

TEST(KeyTranslator, KeysInTheOrderTheyWereMade) {
  // Mixes a key that waits for its text with keys that press at once. The 1 must be queued before
  // the arrow, with its own scan code 2.
  EXPECT_EQ(translate({key_down(SDL_SCANCODE_1, SDLK_1), text_input("1"),
                       key_down(SDL_SCANCODE_LEFT, SDLK_LEFT),
                       key_down(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL),
                       key_down(SDL_SCANCODE_RETURN, SDLK_RETURN)}),
            (std::vector<Key>{{'1', 2}, {0, 75}, {3, 46}, {13, 28}}));
}

TEST(KeyTranslator, CompositionTextBelongsToNoKeyAndLosesCharactersOutsideTheCodePage) {
  // Enter has already made its press, so its scan code must not stick to the text that follows. Of
  // the three characters ñ and ç arrive as 164 and 135 with scan code 0, and the euro sign is left
  // out.
  EXPECT_EQ(translate({key_down(SDL_SCANCODE_RETURN, SDLK_RETURN),
                       text_input("\xC3\xB1\xE2\x82\xAC\xC3\xA7")}),
            (std::vector<Key>{{13, 28}, {164, 0}, {135, 0}}));
  // When the only character has no code, the whole press is lost. The E key must not leave an
  // entry with just its scan code.
  EXPECT_EQ(translate({key_down(SDL_SCANCODE_E, SDLK_e), text_input("\xE2\x82\xAC")}),
            std::vector<Key>{});
}

TEST(KeyTranslator, KeypadKeyIsItsDigitWhenTheDigitFollows) {
  // The digit replaces the code but the scan code stays that of the keypad key: 75, the same as
  // for the left arrow.
  EXPECT_EQ(translate({key_down(SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM), text_input("4")}),
            (std::vector<Key>{{'4', 75}}));
  // Whatever Num Lock state SDL believes in, the text decides.
  EXPECT_EQ(translate({key_down(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD), text_input(".")}),
            (std::vector<Key>{{'.', 83}}));
}

TEST(KeyTranslator, KeypadKeyWithoutItsDigitIsTheEditingKey) {
  // Num Lock is set in the modifiers, yet no text follows, so the press is still the arrow. It is
  // the final drain that releases it.
  EXPECT_EQ(translate({key_down(SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM)}),
            (std::vector<Key>{{0, 75}}));
  // The centre key with Num Lock off is a key without a character.
  EXPECT_EQ(translate(
                {key_down(SDL_SCANCODE_KP_5, SDLK_KP_5), key_up(SDL_SCANCODE_KP_5, SDLK_KP_5)}),
            (std::vector<Key>{{0, 76}}));
  EXPECT_EQ(translate({key_down(SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NUM), text_input("5")}),
            (std::vector<Key>{{'5', 76}}));
  // The next key-down settles the held key first, which keeps the order. The text after it belongs
  // to A with scan code 30, not to the keypad key with 71.
  EXPECT_EQ(translate({key_down(SDL_SCANCODE_KP_7, SDLK_KP_7), key_down(SDL_SCANCODE_A, SDLK_a),
                       text_input("a")}),
            (std::vector<Key>{{0, 71}, {'a', 30}}));
}

TEST(KeyTranslator, KeypadKeyWaitsOnlyUntilTheEventsRunOut) {
  // Works the translator by hand, because translate() drains at the end and would hide the moment
  // at which the key is still held.
  KeyTranslator translator;
  KeyQueue keys;
  translator.take_event(key_down(SDL_SCANCODE_KP_2, SDLK_KP_2), keys);
  // The press is held here: nothing has yet shown whether a digit will follow.
  EXPECT_TRUE(keys.empty());
  translator.events_drained(keys);
  EXPECT_EQ(keys, (KeyQueue{{0, 80}}));
  translator.take_event(text_input("2"), keys);  // a later text belongs to no keypad key
  // The late digit is a press of its own with scan code 0. Had the translator kept the keypad key
  // after the drain, it would carry 80.
  EXPECT_EQ(keys, (KeyQueue{{0, 80}, {'2', 0}}));
}

}  // namespace
}  // namespace mandel16
