/*
 * Feeds hand-made Windows key messages to a WindowsKeyTranslator and checks which presses land in
 * a KeyQueue. take_key_down either settles a key at once or answers leaves_character, and then
 * take_character queues the press, joining the character to the scan code from the key-down before
 * it. That link is state inside the translator, so the order of calls matters, and
 * messages_drained marks the point after which a character belongs to no earlier key.
 */
#include "platform/windows_keys.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "core/pc_scan_codes.h"

namespace mandel16 {
namespace {

// A key-down message's lParam: the scan code, the E0 prefix, whether the key
// was down before (a repeat).
std::uint32_t flags_of(std::uint8_t scan, bool e0_prefix = false, bool repeat = false) {
  // The low bits hold a repeat count of 1, bits 16 to 23 the scan code, bit 24 the E0 prefix and
  // bit 30 the earlier key state. The keypad's Enter, flags_of(0x1C, true), gives 0x011C0001.
  return 1u | std::uint32_t{scan} << 16 | (e0_prefix ? 1u << 24 : 0) | (repeat ? 1u << 30 : 0);
}

using KeyDown = WindowsKeyTranslator::KeyDown;
constexpr KeyModifiers none{};
constexpr KeyModifiers ctrl{.ctrl = true};
constexpr KeyModifiers alt{.alt = true};
// Windows reports AltGr as Ctrl+Alt, so all three are set; alt_gr is what marks the press as
// typing a character.
constexpr KeyModifiers alt_gr{.ctrl = true, .alt = true, .alt_gr = true};

TEST(WindowsKeys, KeysThatMakeTheirPressThemselves) {
  struct Case {
    unsigned virtual_key;
    std::uint32_t flags;
    KeyModifiers held;
    Key key;
  };
  // Keys without a character carry code 0 and are known by scan code alone. Ctrl with a letter
  // gives its place in the alphabet: 'A' is 65, less 64 makes 1.
  const Case cases[] = {
      {VK_RETURN, flags_of(0x1C), none, {key_enter, pc_scan::enter}},
      {VK_RETURN, flags_of(0x1C, true), none, {key_enter, pc_scan::enter}},  // the keypad's
      {VK_ESCAPE, flags_of(0x01), none, {key_esc, pc_scan::esc}},
      {VK_BACK, flags_of(0x0E), none, {key_backspace, pc_scan::backspace}},
      {VK_F1, flags_of(0x3B), none, {0, 59}},
      {VK_LEFT, flags_of(0x4B, true), none, {0, pc_scan::left}},
      {VK_HOME, flags_of(0x47), none, {0, pc_scan::home}},  // the keypad's 7 with Num Lock off
      {VK_CLEAR, flags_of(0x4C), none, {0, pc_scan::keypad_centre}},
      {'A', flags_of(0x10), ctrl, {1, 0x10}},  // Ctrl+A where the layout has A: on the PC's Q
      {VK_CANCEL, flags_of(0x46, true), ctrl, {0, pc_scan::ctrl_break}},
  };
  for (const Case& c : cases) {
    WindowsKeyTranslator translator;
    KeyQueue keys;
    EXPECT_EQ(translator.take_key_down(c.virtual_key, c.flags, c.held, keys), KeyDown::queued)
        << c.virtual_key;
    EXPECT_EQ(keys, KeyQueue{c.key}) << c.virtual_key;
  }
}

// A printable key's character comes from its character message, once, with
// the key's scan code; a character that comes later is typed by no key.
TEST(WindowsKeys, CharacterComesWithTheScanCodeOfItsKey) {
  WindowsKeyTranslator translator;
  KeyQueue keys;
  EXPECT_EQ(translator.take_key_down('Q', flags_of(0x1E), none, keys), KeyDown::leaves_character);
  translator.take_character(u'q', keys);
  EXPECT_EQ(translator.take_key_down('7', flags_of(0x08), alt_gr, keys), KeyDown::leaves_character);
  translator.take_character(u'{', keys);
  EXPECT_EQ(translator.take_key_down(VK_NUMPAD7, flags_of(0x47), none, keys),
            KeyDown::leaves_character);
  translator.take_character(u'7', keys);
  // From here no key-down is waiting, so the é is queued with scan code 0; 0x82 is its code page
  // 437 value.
  translator.messages_drained();
  translator.take_character(u'\u00e9', keys);
  EXPECT_EQ(keys, (KeyQueue{{'q', 0x1E}, {'{', 0x08}, {'7', pc_scan::home}, {0x82, 0}}));
}

TEST(WindowsKeys, CharactersOutsideTheCodePageAndControlCharactersTypeNothing) {
  WindowsKeyTranslator translator;
  KeyQueue keys;
  translator.take_character(u'\u20ac', keys);  // the euro sign
  translator.take_character(0xD83D, keys);     // an emoji, in two units
  translator.take_character(0xDE00, keys);
  // Esc is queued by its key-down already, so taking this character too would double the press.
  translator.take_character(u'\x1b', keys);
  EXPECT_TRUE(keys.empty());
}

TEST(WindowsKeys, AltEnterAndAltF4BelongToTheWindow) {
  WindowsKeyTranslator translator;
  KeyQueue keys;
  EXPECT_EQ(translator.take_key_down(VK_RETURN, flags_of(0x1C), alt, keys),
            KeyDown::toggles_full_screen);
  // A held Alt+Enter repeats; toggling on each repeat would make the screen flicker between modes.
  // The answer is queued, yet the queue stays empty.
  EXPECT_EQ(translator.take_key_down(VK_RETURN, flags_of(0x1C, false, true), alt, keys),
            KeyDown::queued);
  EXPECT_EQ(translator.take_key_down(VK_F4, flags_of(0x3E), alt, keys), KeyDown::closes);
  EXPECT_TRUE(keys.empty());
}

TEST(WindowsKeys, KeysThatReachNoProgramMakeNoPress) {
  const std::pair<unsigned, std::uint32_t> silent[] = {
      {VK_SHIFT, flags_of(0x2A)},      {VK_CONTROL, flags_of(0x1D, true)},
      {VK_PAUSE, flags_of(0x45)},      {VK_SNAPSHOT, flags_of(0x37, true)},
      {VK_LWIN, flags_of(0x5B, true)}, {VK_APPS, flags_of(0x5D, true)},
      {VK_SCROLL, flags_of(0x46)},     {VK_NUMLOCK, flags_of(0x45, true)},
  };
  for (const auto& [virtual_key, flags] : silent) {
    WindowsKeyTranslator translator;
    KeyQueue keys;
    // The answer is not checked: what counts is that the queue stays empty.
    translator.take_key_down(virtual_key, flags, none, keys);
    EXPECT_TRUE(keys.empty()) << virtual_key;
  }
}

}  // namespace
}  // namespace mandel16
