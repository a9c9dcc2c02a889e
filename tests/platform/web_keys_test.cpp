#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/web_keys.h"

namespace mandel16 {
namespace {

// A key-down of `code` typing `key`, with the modifiers named in `held`
// ("ctrl", "alt", "meta").
PageKeyDown down(std::string_view code, std::string_view key, std::string_view held = "") {
  const std::string words = " " + std::string(held) + " ";
  const auto holds = [&](const char* name) {
    return words.find(" " + std::string(name) + " ") != std::string::npos;
  };
  return {
      .code = code, .key = key, .ctrl = holds("ctrl"), .alt = holds("alt"), .meta = holds("meta")};
}

struct Case {
  PageKeyDown event;
  std::optional<Key> key;
};

std::string described(const PageKeyDown& e) {
  return std::string(e.code) + " '" + std::string(e.key) + "'" + (e.ctrl ? " ctrl" : "") +
         (e.alt ? " alt" : "") + (e.meta ? " meta" : "");
}

// The page must give the keys that the window gives for the same presses.
TEST(PageKeys, PressesAreTheWindowsKeys) {
  const Case cases[] = {
      {down("KeyA", "a"), Key{'a', 30}},
      {down("KeyE", "\xC3\x89"), Key{144, 18}},  // É with Shift
      {down("Digit1", "1"), Key{'1', 2}},
      {down("Digit0", "0"), Key{'0', 11}},
      {down("Space", " "), Key{' ', 57}},
      {down("Minus", "-"), Key{'-', 12}},
      {down("Period", "."), Key{'.', 52}},
      {down("Equal", "+"), Key{'+', 13}},  // with Shift, as the page's keypad types it
      {down("KeyE", "E"), Key{'E', 18}},
      {down("Enter", "Enter"), Key{13, 28}},
      {down("NumpadEnter", "Enter"), Key{13, 28}},
      {down("Backspace", "Backspace"), Key{8, 14}},
      {down("Escape", "Escape"), Key{27, 1}},
      {down("Tab", "Tab"), Key{9, 15}},
      {down("ArrowLeft", "ArrowLeft"), Key{0, 75}},
      {down("ArrowUp", "ArrowUp"), Key{0, 72}},
      {down("Home", "Home"), Key{0, 71}},
      {down("PageDown", "PageDown"), Key{0, 81}},
      {down("Delete", "Delete"), Key{0, 83}},
      {down("F1", "F1"), Key{0, 59}},
      {down("F10", "F10"), Key{0, 68}},
      {down("F11", "F11"), Key{0, 87}},
      {down("F12", "F12", "ctrl"), Key{0, 88}},
      {down("F13", "F13"), Key{0, 100}},
      {down("F24", "F24"), Key{0, 118}},
      // Ctrl+Break, as Ctrl makes the Pause key: neither a character nor a scan code.
      {down("Pause", "Cancel", "ctrl"), Key{0, 0}},
      {down("KeyC", "c", "ctrl"), Key{3, 46}},
      {down("KeyZ", "Z", "ctrl"), Key{26, 44}},
      // On a French layout the key in the Q place types A: Ctrl+A by its letter.
      {down("KeyQ", "a", "ctrl"), Key{1, 16}},
      // AltGr, as Ctrl+Alt or as no modifier, types the key's third character.
      {down("KeyQ", "@", "ctrl alt"), Key{'@', 16}},
      {down("Digit2", "@"), Key{'@', 3}},
      // The keypad: its digit while Num Lock is on, else its editing key.
      {down("Numpad4", "4"), Key{'4', 75}},
      {down("Numpad4", "ArrowLeft"), Key{0, 75}},
      {down("Numpad7", "Home"), Key{0, 71}},
      {down("NumpadDecimal", "."), Key{'.', 83}},
      {down("NumpadDecimal", "Delete"), Key{0, 83}},
      {down("Numpad5", "5"), Key{'5', 76}},
      {down("Numpad5", "Clear"), Key{0, 76}},
      // Ctrl with a digit types no control character: the digit, as the window's text gives it.
      {down("Digit1", "1", "ctrl"), Key{'1', 2}},
      // A key the program does not know by its place still types its character.
      {down("", "\xC3\xB1"), Key{164, 0}},
      // A touch screen's keyboard names no place for these: their names do.
      {down("", "Enter"), Key{13, 28}},
      {down("", "Backspace"), Key{8, 14}},
      {down("Unidentified", "Escape"), Key{27, 1}},
  };
  for (const Case& c : cases) {
    const PageKeyAction action = action_of_key_down(c.event);
    EXPECT_FALSE(action.toggles_full_screen) << described(c.event);
    EXPECT_EQ(action.key, c.key) << described(c.event);
  }
}

TEST(PageKeys, KeysTheBrowserKeeps) {
  const PageKeyDown events[] = {
      down("ShiftLeft", "Shift"),
      down("ControlLeft", "Control", "ctrl"),
      down("AltLeft", "Alt", "alt"),
      down("BracketLeft", "Dead"),   // a dead key: its character comes with the next key
      down("KeyE", "\xE2\x82\xAC"),  // the euro sign is not in code page 437
      down("KeyC", "c", "meta"),     // the desktop's copy
      // Keys that never reached a program on the PC keyboard.
      down("PrintScreen", "PrintScreen"),
      down("Pause", "Pause"),
      down("ScrollLock", "ScrollLock"),
      down("NumLock", "NumLock"),
      down("ContextMenu", "ContextMenu"),
      down("MetaLeft", "Meta", "meta"),
      // A touch screen's keyboard, whose text comes as input afterwards.
      down("", "Unidentified"),
      down("", "Process"),
  };
  for (const PageKeyDown& event : events) {
    const PageKeyAction action = action_of_key_down(event);
    EXPECT_FALSE(action.toggles_full_screen) << described(event);
    EXPECT_EQ(action.key, std::nullopt) << described(event);
  }
}

TEST(PageKeys, AltEnterSwitchesTheFullScreenAndIsNoKey) {
  struct Toggle {
    PageKeyDown event;
    bool toggles;
  };
  const Toggle cases[] = {
      {down("Enter", "Enter", "alt"), true}, {down("NumpadEnter", "Enter", "alt"), true},
      {down("Enter", "Enter"), false},       {down("Enter", "Enter", "ctrl alt"), false},
      {down("KeyA", "a", "alt"), false},
  };
  for (const Toggle& c : cases) {
    const PageKeyAction action = action_of_key_down(c.event);
    EXPECT_EQ(action.toggles_full_screen, c.toggles) << described(c.event);
    if (c.toggles) {
      EXPECT_EQ(action.key, std::nullopt) << "the toggle reaches no dialog: " << described(c.event);
    }
  }
}

TEST(PageKeys, PlacesByTheBrowsersNames) {
  EXPECT_EQ(usb_key_of_code("KeyA"), usb_key::a);
  EXPECT_EQ(usb_key_of_code("KeyZ"), usb_key::z);
  EXPECT_EQ(usb_key_of_code("Digit1"), usb_key::digit_1);
  EXPECT_EQ(usb_key_of_code("Digit0"), usb_key::digit_0);
  EXPECT_EQ(usb_key_of_code("Numpad0"), usb_key::keypad_0);
  EXPECT_EQ(usb_key_of_code("F1"), usb_key::f1);
  EXPECT_EQ(usb_key_of_code("F12"), usb_key::f12);
  EXPECT_EQ(usb_key_of_code("F13"), usb_key::f13);
  EXPECT_EQ(usb_key_of_code("F24"), usb_key::f24);
  EXPECT_EQ(usb_key_of_code("IntlBackslash"), usb_key::non_us_backslash);
  for (const char* unknown :
       {"", "Key", "Keya", "KeyAB", "F0", "F25", "F123", "Digit10", "Numpad", "Fn", "Unidentified"})
    EXPECT_EQ(usb_key_of_code(unknown), 0) << unknown;
}

}  // namespace
}  // namespace mandel16
