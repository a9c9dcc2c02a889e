#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/key.h"

namespace mandel16 {

// Key presses in batches: the first batch is queued when the program first
// looks at the keyboard, each later one only when it waits for a key with an
// empty queue (so the scan's key poll cannot take keys meant for the next prompt).
using KeyBatches = std::vector<std::vector<Key>>;

// A key script that names no key or holds a character the screen cannot show.
class KeyScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The key presses that a UTF-8 key script types. Every character stands for
// itself, as its code page 437 code; a line end (LF, CR LF or CR) is Enter;
// "{{" is a "{"; a name in braces is a key: {Enter}, {Esc}, {Backspace},
// {Tab}, {Left}, {Right}, {Up}, {Down}, {Home}, {End}, {PgUp}, {PgDn}, {Ins},
// {Del}, {F1} to {F24}, {KP5} (the keypad's centre key with Num Lock off),
// {Ctrl+A} to {Ctrl+Z}, {Ctrl+Break} (names in any case). {Wait} ends a
// batch: the keys after it wait until the program waits for a key with none left.
// Throws KeyScriptError for an unknown name, an unclosed brace, malformed
// UTF-8 or a character that code page 437 lacks, naming the first of them.
KeyBatches parse_key_script(std::string_view script);

// Decodes a key script that comes in pieces (a keys file read a block at a
// time) straight into key presses, as parse_key_script decodes it whole; a
// piece may end anywhere, also inside a name or a character.
class KeyScriptDecoder {
 public:
  // Takes the next piece. Throws KeyScriptError as parse_key_script does, as
  // soon as what has come so far is wrong.
  void take(std::string_view piece);
  // The key presses, once the script has ended; throws KeyScriptError for a
  // name left open or a character cut short.
  KeyBatches finish();

 private:
  KeyBatches batches_{1};
  std::string held_;  // the end that the next piece may continue
};

// The key script that parse_key_script reads back as `batches`, each key
// written by its first name above ({Enter}, not {Ctrl+M}) or else as its
// character in UTF-8 ("{" as "{{"), and {Wait} between the batches. A
// character's scan code is not written: parse_key_script gives it none.
// Throws KeyScriptError for a key without a character whose scan code has no
// name.
std::string key_script_of(const KeyBatches& batches);

}  // namespace mandel16
