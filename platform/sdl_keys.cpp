/*
 * Turns SDL keyboard events into presses made of a character code and a PC scan code. A key-down
 * that key_from_keysym can name is queued at once, except a keypad editing key, which waits in
 * keypad_key_ for the next key-down or text. A key-down it cannot name leaves only its scan code
 * in text_scan_, for the text-input event to pick up. Events must therefore come in their original
 * order, with events_drained called after each run of them.
 */
#include "platform/sdl_keys.h"

#include <array>
#include <string>
#include <utility>

#include "platform/cp437.h"
#include "core/pc_scan_codes.h"

namespace mandel16 {
namespace {

// The number of the function key in `scancode`'s place, 1 to 24, or 0 for
// another key. SDL numbers F1 to F12 and F13 to F24 in two runs.
constexpr int function_key_number(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return scancode - SDL_SCANCODE_F1 + 1;
  // F12 ends the first run with 11 + 1 = 12, and F13 starts the second with 0 + 13 = 13.
  if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) return scancode - SDL_SCANCODE_F13 + 13;
  return 0;
}

// Where the PC keyboard has each key: its set-1 scan code by SDL scancode.
constexpr auto pc_scan_codes = [] {
  // Several SDL keys may share a scan code, as the two Ctrl keys share 29, so the table cannot be
  // turned round to find the SDL key.
  constexpr std::pair<SDL_Scancode, std::uint8_t> keys[] = {
      {SDL_SCANCODE_ESCAPE, pc_scan::esc},           {SDL_SCANCODE_1, 2},
      {SDL_SCANCODE_2, 3},                           {SDL_SCANCODE_3, 4},
      {SDL_SCANCODE_4, 5},                           {SDL_SCANCODE_5, 6},
      {SDL_SCANCODE_6, 7},                           {SDL_SCANCODE_7, 8},
      {SDL_SCANCODE_8, 9},                           {SDL_SCANCODE_9, 10},
      {SDL_SCANCODE_0, 11},                          {SDL_SCANCODE_MINUS, 12},
      {SDL_SCANCODE_EQUALS, 13},                     {SDL_SCANCODE_BACKSPACE, pc_scan::backspace},
      {SDL_SCANCODE_TAB, pc_scan::tab},              {SDL_SCANCODE_Q, pc_scan::letter('Q')},
      {SDL_SCANCODE_W, pc_scan::letter('W')},        {SDL_SCANCODE_E, pc_scan::letter('E')},
      {SDL_SCANCODE_R, pc_scan::letter('R')},        {SDL_SCANCODE_T, pc_scan::letter('T')},
      {SDL_SCANCODE_Y, pc_scan::letter('Y')},        {SDL_SCANCODE_U, pc_scan::letter('U')},
      {SDL_SCANCODE_I, pc_scan::letter('I')},        {SDL_SCANCODE_O, pc_scan::letter('O')},
      {SDL_SCANCODE_P, pc_scan::letter('P')},        {SDL_SCANCODE_LEFTBRACKET, 26},
      {SDL_SCANCODE_RIGHTBRACKET, 27},               {SDL_SCANCODE_RETURN, pc_scan::enter},
      {SDL_SCANCODE_KP_ENTER, pc_scan::enter},       {SDL_SCANCODE_LCTRL, 29},
      {SDL_SCANCODE_RCTRL, 29},                      {SDL_SCANCODE_A, pc_scan::letter('A')},
      {SDL_SCANCODE_S, pc_scan::letter('S')},        {SDL_SCANCODE_D, pc_scan::letter('D')},
      {SDL_SCANCODE_F, pc_scan::letter('F')},        {SDL_SCANCODE_G, pc_scan::letter('G')},
      {SDL_SCANCODE_H, pc_scan::letter('H')},        {SDL_SCANCODE_J, pc_scan::letter('J')},
      {SDL_SCANCODE_K, pc_scan::letter('K')},        {SDL_SCANCODE_L, pc_scan::letter('L')},
      {SDL_SCANCODE_SEMICOLON, 39},                  {SDL_SCANCODE_APOSTROPHE, 40},
      {SDL_SCANCODE_GRAVE, 41},                      {SDL_SCANCODE_LSHIFT, 42},
      {SDL_SCANCODE_BACKSLASH, 43},                  {SDL_SCANCODE_NONUSHASH, 43},
      {SDL_SCANCODE_Z, pc_scan::letter('Z')},        {SDL_SCANCODE_X, pc_scan::letter('X')},
      {SDL_SCANCODE_C, pc_scan::letter('C')},        {SDL_SCANCODE_V, pc_scan::letter('V')},
      {SDL_SCANCODE_B, pc_scan::letter('B')},        {SDL_SCANCODE_N, pc_scan::letter('N')},
      {SDL_SCANCODE_M, pc_scan::letter('M')},        {SDL_SCANCODE_COMMA, 51},
      {SDL_SCANCODE_PERIOD, 52},                     {SDL_SCANCODE_SLASH, 53},
      {SDL_SCANCODE_KP_DIVIDE, 53},                  {SDL_SCANCODE_RSHIFT, 54},
      {SDL_SCANCODE_KP_MULTIPLY, 55},                {SDL_SCANCODE_LALT, 56},
      {SDL_SCANCODE_RALT, 56},                       {SDL_SCANCODE_SPACE, 57},
      {SDL_SCANCODE_CAPSLOCK, 58},                   {SDL_SCANCODE_NUMLOCKCLEAR, 69},
      {SDL_SCANCODE_SCROLLLOCK, 70},                 {SDL_SCANCODE_KP_7, pc_scan::home},
      {SDL_SCANCODE_HOME, pc_scan::home},            {SDL_SCANCODE_KP_8, pc_scan::up},
      {SDL_SCANCODE_UP, pc_scan::up},                {SDL_SCANCODE_KP_9, pc_scan::page_up},
      {SDL_SCANCODE_PAGEUP, pc_scan::page_up},       {SDL_SCANCODE_KP_MINUS, 74},
      {SDL_SCANCODE_KP_4, pc_scan::left},            {SDL_SCANCODE_LEFT, pc_scan::left},
      {SDL_SCANCODE_KP_5, 76},                       {SDL_SCANCODE_KP_6, pc_scan::right},
      {SDL_SCANCODE_RIGHT, pc_scan::right},          {SDL_SCANCODE_KP_PLUS, 78},
      {SDL_SCANCODE_KP_1, pc_scan::end},             {SDL_SCANCODE_END, pc_scan::end},
      {SDL_SCANCODE_KP_2, pc_scan::down},            {SDL_SCANCODE_DOWN, pc_scan::down},
      {SDL_SCANCODE_KP_3, pc_scan::page_down},       {SDL_SCANCODE_PAGEDOWN, pc_scan::page_down},
      {SDL_SCANCODE_KP_0, pc_scan::insert},          {SDL_SCANCODE_INSERT, pc_scan::insert},
      {SDL_SCANCODE_KP_PERIOD, pc_scan::del},        {SDL_SCANCODE_DELETE, pc_scan::del},
      {SDL_SCANCODE_NONUSBACKSLASH, 86},
  };
  // Keys not listed keep the 0 of the empty table, which pc_scan_code returns as its answer for no
  // such key.
  std::array<std::uint8_t, SDL_NUM_SCANCODES> table{};
  for (const auto& [scancode, scan] : keys) table[scancode] = scan;
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    // A result of 0 counts as false here, so the entries filled from the list stay as they are.
    if (const int number = function_key_number(static_cast<SDL_Scancode>(scancode)))
      table[scancode] = pc_scan::function_key(number);
  }
  return table;
}();

// With this code in a Key, only the scan code tells which key was pressed.
constexpr std::uint8_t no_character = 0;

}  // namespace

std::uint8_t pc_scan_code(SDL_Scancode scancode) {
  // An SDL_Scancode can hold a value outside the table, so the range is checked before indexing.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
  return pc_scan_codes[scancode];
}

bool is_keypad_editing_key(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_KP_0:
    case SDL_SCANCODE_KP_1:
    case SDL_SCANCODE_KP_2:
    case SDL_SCANCODE_KP_3:
    case SDL_SCANCODE_KP_4:
    case SDL_SCANCODE_KP_5:
    case SDL_SCANCODE_KP_6:
    case SDL_SCANCODE_KP_7:
    case SDL_SCANCODE_KP_8:
    case SDL_SCANCODE_KP_9:
    case SDL_SCANCODE_KP_PERIOD:
      return true;
    // The keypad's operators and Enter do not change with Num Lock, so they need no waiting for a
    // digit.
    default:
      return false;
  }
}

bool is_full_screen_toggle(const SDL_Keysym& keysym) {
  const bool enter = keysym.scancode == SDL_SCANCODE_RETURN || keysym.scancode == SDL_SCANCODE_KP_ENTER;
  // KMOD_ALT and KMOD_CTRL are masks of the left and right keys, so one bit of either is enough.
  return enter && (keysym.mod & KMOD_ALT) && !(keysym.mod & (KMOD_CTRL | KMOD_MODE));
}

std::optional<Key> key_from_keysym(const SDL_Keysym& keysym) {
  // The scan code follows the key's place on the keyboard, whereas the Ctrl letters below follow
  // keysym.sym, the letter of the user's layout.
  const std::uint8_t scan = pc_scan_code(keysym.scancode);
  switch (keysym.scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return Key{key_enter, scan};
    case SDL_SCANCODE_BACKSPACE:
      return Key{key_backspace, scan};
    case SDL_SCANCODE_ESCAPE:
      return Key{key_esc, scan};
    case SDL_SCANCODE_TAB:
      return Key{key_tab, scan};
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
      return Key{no_character, scan};
    default:
      break;
  }
  // Keypad keys give their editing key here whatever Num Lock says; take_event holds it back in
  // case a digit follows.
  if (function_key_number(keysym.scancode) != 0 || is_keypad_editing_key(keysym.scancode))
    return Key{no_character, scan};
  // Pause reaches no program, but with Ctrl it is Break, an ordinary key.
  if (keysym.scancode == SDL_SCANCODE_PAUSE && (keysym.mod & KMOD_CTRL))
    return Key{no_character, pc_scan::ctrl_break};
  // With Ctrl a letter key types a control character, which the text input
  // leaves out. Alt or AltGr with Ctrl (AltGr is Ctrl+Alt on some systems)
  // types the key's third character instead, through the text input.
  const bool ctrl_alone = (keysym.mod & KMOD_CTRL) && !(keysym.mod & (KMOD_ALT | KMOD_MODE));
  // On a French layout the key in Q's place types a, so Ctrl with it gives code 1 with the scan
  // code of Q.
  if (ctrl_alone && keysym.sym >= SDLK_a && keysym.sym <= SDLK_z) {
    return Key{static_cast<std::uint8_t>(keysym.sym - SDLK_a + 1), scan};
  }
  return std::nullopt;
}

void KeyTranslator::take_event(const SDL_Event& event, KeyQueue& keys) {
  if (event.type == SDL_KEYDOWN) {
    // Another key-down shows that no digit came for the held key. Queuing it first keeps the
    // typing order: keypad 7 and then Left gives Home before Left.
    queue_keypad_key(keys);
    const SDL_Keysym& keysym = event.key.keysym;
    const std::optional<Key> key = key_from_keysym(keysym);
    if (!key) {
      // Modifiers pass here too, but the next key overwrites them: Shift stores 42, the 1 key then
      // stores 2, and the text "!" is queued as code 33 with scan code 2.
      text_scan_ = pc_scan_code(keysym.scancode);
    } else if (is_keypad_editing_key(keysym.scancode)) {
      keypad_key_ = key;
      // The digit, if it comes, needs this scan code: keypad 5 with Num Lock on becomes code 53
      // with scan code 76.
      text_scan_ = key->scan;
    } else {
      keys.push_back(*key);
      // This press is complete, so a text that follows must not take its scan code.
      text_scan_ = 0;
    }
  } else if (event.type == SDL_TEXTINPUT) {
    // The text replaces the held editing key, which would otherwise be queued as a second press.
    keypad_key_.reset();
    // A text of several characters (an input method's composition) belongs to
    // no single key.
    const std::u32string characters = decode_utf8(event.text.text);
    const std::uint8_t scan = characters.size() == 1 ? text_scan_ : 0;
    for (const char32_t character : characters) {
      // Characters outside the code page are dropped without a press, and so is the U+FFFD of
      // malformed text.
      if (const std::optional<std::uint8_t> code = cp437_from_unicode(character)) {
        keys.push_back(Key{*code, scan});
      }
    }
    // The scan code serves one text event; another without a key-down before it gets 0.
    text_scan_ = 0;
  }
}

void KeyTranslator::events_drained(KeyQueue& keys) {
  // Without this a lone keypad arrow would leave the queue empty, and a caller waiting for keys
  // would go on sleeping.
  queue_keypad_key(keys);
  // A key's text arrives together with its key-down; a later text is typed
  // by no key.
  text_scan_ = 0;
}

void KeyTranslator::queue_keypad_key(KeyQueue& keys) {
  if (keypad_key_) keys.push_back(*keypad_key_);
  // Emptying the slot keeps a later call from queuing the same press again.
  keypad_key_.reset();
}

}  // namespace mandel16
