#include "platform/key_script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "platform/cp437.h"
#include "core/pc_scan_codes.h"

namespace mandel16 {
namespace {

constexpr std::uint8_t no_character = 0;
constexpr std::string_view wait_name = "wait";

struct NamedKey {
  std::string name;
  Key key;
};

// The named keys with the codes the window gives for them, in the order in
// which a key is written by its first name.
const std::vector<NamedKey>& named_keys() {
  static const std::vector<NamedKey> keys = [] {
    std::vector<NamedKey> table = {
        {"Enter", {key_enter, pc_scan::enter}},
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
      table.push_back({"F" + std::to_string(number), {no_character, pc_scan::function_key(number)}});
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
  const auto found = std::find_if(keys.begin(), keys.end(),
                                  [&](const NamedKey& named) { return lower_case(named.name) == lowered_name; });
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

}  // namespace

// Braces and line ends are ASCII, so the script is cut at them byte by byte,
// and the text between them decoded as UTF-8.
KeyBatches parse_key_script(std::string_view script) {
  KeyBatches batches(1);
  std::size_t next = 0;
  while (next < script.size()) {
    const char byte = script[next];
    if (byte == '\r' || byte == '\n') {
      next += script.substr(next, 2) == "\r\n" ? 2 : 1;
      batches.back().push_back(*key_named("enter"));
    } else if (script.substr(next, 2) == "{{") {
      next += 2;
      batches.back().push_back(key_of_character(U'{'));
    } else if (byte == '{') {
      const std::size_t close = script.find('}', next);
      if (close == std::string_view::npos) {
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
      const std::size_t end = std::min(script.find_first_of("{\r\n", next), script.size());
      bool malformed = false;
      const std::u32string characters = decode_utf8(script.substr(next, end - next), &malformed);
      if (malformed) throw KeyScriptError("the keys are not valid UTF-8");
      for (const char32_t character : characters) {
        batches.back().push_back(key_of_character(character));
      }
      next = end;
    }
  }
  return batches;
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
