#include "platform/key_script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "core/pc_scan_codes.h"
#include "platform/cp437.h"

namespace mandel16 {
namespace {

constexpr std::uint8_t no_character = 0;
constexpr std::string_view wait_name = "wait";
// The key that a line end types: scripts are mostly answers and line ends,
// which need no look at the table of names.
constexpr Key enter_key = {key_enter, pc_scan::enter};

struct NamedKey {
  std::string name;
  Key key;
};

// The named keys with the codes the window gives for them, in the order in
// which a key is written by its first name.
const std::vector<NamedKey>& named_keys() {
  static const std::vector<NamedKey> keys = [] {
    std::vector<NamedKey> table = {
        {"Enter", enter_key},
        {"Esc", {key_esc, pc_scan::esc}},
        {"Backspace", {key_backspace, pc_scan::backspace}},
        {"Tab", {key_tab, pc_scan::tab}},
        {"Left", {no_character, pc_scan::left}},
        {"Right", {no_character, pc_scan::right}},
        {"Up", {no_character, pc_scan::up}},
        {"Down", {no_character, pc_scan::down}},
        {"Home", {no_character, pc_scan::home}},
        {"End", {no_character, pc_scan::end}},
        {"PgUp", {no_character, pc_scan::page_up}},
        {"PgDn", {no_character, pc_scan::page_down}},
        {"Ins", {no_character, pc_scan::insert}},
        {"Del", {no_character, pc_scan::del}},
        {"KP5", {no_character, pc_scan::keypad_centre}},
    };
    for (int number = 1; number <= pc_scan::function_keys; ++number) {
      table.push_back(
          {"F" + std::to_string(number), {no_character, pc_scan::function_key(number)}});
    }
    table.push_back({"Ctrl+Break", {no_character, pc_scan::ctrl_break}});
    // Ctrl with a letter types the control character of that letter, 1 to 26.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      const auto control = static_cast<std::uint8_t>(letter - 'A' + 1);
      table.push_back({std::string("Ctrl+") + letter, {control, pc_scan::letter(letter)}});
    }
    return table;
  }();
  return keys;
}

std::string lower_case(std::string_view name) {
  std::string lowered(name);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

std::optional<Key> key_named(const std::string& lowered_name) {
  const auto& keys = named_keys();
  const auto found = std::find_if(keys.begin(), keys.end(), [&](const NamedKey& named) {
    return lower_case(named.name) == lowered_name;
  });
  if (found == keys.end()) return std::nullopt;
  return found->key;
}

// The first name of `key`: a key without a character by its scan code, a
// control character by its code; nothing for a key written as its character.
const NamedKey* name_of(const Key& key) {
  const auto& keys = named_keys();
  const auto found = std::find_if(keys.begin(), keys.end(), [&](const NamedKey& named) {
    return key.code == no_character ? named.key == key : named.key.code == key.code;
  });
  return found == keys.end() ? nullptr : &*found;
}

void append_key(std::string& script, const Key& key) {
  if (const NamedKey* named = name_of(key)) {
    script += "{" + named->name + "}";
  } else if (key.code == no_character) {
    throw KeyScriptError("no key name for the scan code " + std::to_string(key.scan));
  } else if (key.code == '{') {
    script += "{{";
  } else {
    append_utf8(script, unicode_from_cp437(key.code));
  }
}

// At most `most` bytes of `text` for a message, cut before a whole character
// and marked as cut.
std::string excerpt(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  std::size_t end = most;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "...";
}

constexpr std::size_t longest_quoted_name = 24;

Key key_of_character(char32_t character) {
  const std::optional<std::uint8_t> code = cp437_from_unicode(character);
  if (!code) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    throw KeyScriptError(std::string("the screen's character set has no ") + name);
  }
  return Key{*code, 0};
}

constexpr std::size_t longest_utf8_sequence = 4;

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The bytes of the UTF-8 sequence that `lead` begins.
std::size_t sequence_length(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
}

// Where the characters of text[begin, end) end once a character that `end`
// cuts short is left out: a lead byte whose sequence runs past `end`, and its
// continuation bytes. Anything malformed is left in, for the decoding to refuse.
std::size_t end_of_whole_characters(std::string_view text, std::size_t begin, std::size_t end) {
  for (std::size_t lead = end; lead > begin && end - lead < longest_utf8_sequence;) {
    if (is_continuation_byte(text[--lead])) continue;
    return lead + sequence_length(text[lead]) > end ? lead : end;
  }
  return end;
}

// Refuses the first character of malformed text that cannot be typed, as the
// keys are read, so that the refusal does not depend on where the text was
// cut: a malformed sequence, or a character that code page 437 lacks.
[[noreturn]] void refuse_first_fault(std::string_view text) {
  for (std::size_t next = 0; next < text.size();) {
    std::size_t end = next + 1;
    while (end < text.size() && end - next < sequence_length(text[next]) &&
           is_continuation_byte(text[end]))
      ++end;
    bool malformed = false;
    const std::u32string character = decode_utf8(text.substr(next, end - next), &malformed);
    if (malformed) break;
    for (const char32_t c : character) key_of_character(c);
    next = end;
  }
  throw KeyScriptError("the keys are not valid UTF-8");
}

// Decodes `script` into `batches`. Braces and line ends are ASCII, so the
// script is cut at them byte by byte, and the text between them decoded as
// UTF-8. Where the script goes on (`ends` false), the part that what follows
// may continue is left undecoded: a name not yet closed, a last "{" or "\r",
// a last character cut short. Returns where the undecoded part begins.
std::size_t decode_keys(std::string_view script, bool ends, KeyBatches& batches) {
  std::size_t next = 0;
  while (next < script.size()) {
    const char byte = script[next];
    if (!ends && next + 1 == script.size() && (byte == '\r' || byte == '{')) return next;
    if (byte == '\r' || byte == '\n') {
      next += script.substr(next, 2) == "\r\n" ? 2 : 1;
      batches.back().push_back(enter_key);
    } else if (script.substr(next, 2) == "{{") {
      next += 2;
      batches.back().push_back(key_of_character(U'{'));
    } else if (byte == '{') {
      const std::size_t close = script.find('}', next);
      if (close == std::string_view::npos) {
        if (!ends) return next;
        throw KeyScriptError("a key name is not closed: " + excerpt(script.substr(next), 16));
      }
      const std::string_view name = script.substr(next + 1, close - next - 1);
      next = close + 1;
      const std::string lowered = lower_case(name);
      if (lowered == wait_name) {
        batches.emplace_back();
      } else if (const std::optional<Key> key = key_named(lowered)) {
        batches.back().push_back(*key);
      } else {
        throw KeyScriptError("unknown key name {" + excerpt(name, longest_quoted_name) + "}");
      }
    } else {
      std::size_t end = std::min(script.find_first_of("{\r\n", next), script.size());
      if (!ends && end == script.size()) end = end_of_whole_characters(script, next, end);
      if (end == next) return next;
      bool malformed = false;
      const std::string_view text = script.substr(next, end - next);
      const std::u32string characters = decode_utf8(text, &malformed);
      if (malformed) refuse_first_fault(text);
      for (const char32_t character : characters) {
        batches.back().push_back(key_of_character(character));
      }
      next = end;
    }
  }
  return next;
}

}  // namespace

KeyBatches parse_key_script(std::string_view script) {
  KeyBatches batches(1);
  decode_keys(script, true, batches);
  return batches;
}

void KeyScriptDecoder::take(std::string_view piece) {
  held_.append(piece);
  held_.erase(0, decode_keys(held_, false, batches_));
}

KeyBatches KeyScriptDecoder::finish() {
  decode_keys(held_, true, batches_);
  held_.clear();
  return std::move(batches_);
}

std::string key_script_of(const KeyBatches& batches) {
  std::string script;
  for (std::size_t batch = 0; batch < batches.size(); ++batch) {
    if (batch > 0) script += "{Wait}";
    for (const Key& key : batches[batch]) append_key(script, key);
  }
  return script;
}

}  // namespace mandel16
