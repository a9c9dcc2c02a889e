#include "platform/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/picture_script.h"
#include "platform/scripted_keys.h"

namespace mandel16 {
namespace {

constexpr Key enter{13, 28};

struct ScriptCase {
  std::string script;
  KeyBatches batches;
};

TEST(KeyScript, TypesWhatItNames) {
  const ScriptCase cases[] = {
      {"", {{}}},
      {"a1 -", {{{'a', 0}, {'1', 0}, {' ', 0}, {'-', 0}}}},
      // Line ends of every convention are Enter, one each.
      {"1\n2\r\n3\r4", {{{'1', 0}, enter, {'2', 0}, enter, {'3', 0}, enter, {'4', 0}}}},
      {"{Enter}{Esc}{Backspace}{Tab}", {{enter, {27, 1}, {8, 14}, {9, 15}}}},
      {"{Left}{Right}{Up}{Down}{Home}", {{{0, 75}, {0, 77}, {0, 72}, {0, 80}, {0, 71}}}},
      {"{End}{PgUp}{PgDn}{Ins}{Del}", {{{0, 79}, {0, 73}, {0, 81}, {0, 82}, {0, 83}}}},
      {"{F1}{F2}{F10}", {{{0, 59}, {0, 60}, {0, 68}}}},
      // Every function key, as the window gives it, and the keypad's centre key.
      {"{F11}{F12}{f13}{F23}{F24}", {{{0, 87}, {0, 88}, {0, 100}, {0, 110}, {0, 118}}}},
      {"{KP5}{Ctrl+Break}", {{{0, 76}, {0, 0}}}},
      {"{Ctrl+A}{Ctrl+C}{Ctrl+Z}", {{{1, 30}, {3, 46}, {26, 44}}}},
      {"{enter}{ESC}{ctrl+q}", {{enter, {27, 1}, {17, 16}}}},
      // "{{" is a brace, and what follows it is plain text; a lone "}" is itself.
      {"{{Esc}", {{{'{', 0}, {'E', 0}, {'s', 0}, {'c', 0}, {'}', 0}}}},
      {"}", {{{'}', 0}}}},
      // UTF-8 text becomes the code page's codes, as in the window.
      {"é░ß☺", {{{0x82, 0}, {0xB0, 0}, {0xE1, 0}, {0x01, 0}}}},
      {"1{Wait}2{wait}{Wait}3", {{{'1', 0}}, {{'2', 0}}, {}, {{'3', 0}}}},
  };
  for (const ScriptCase& c : cases) EXPECT_EQ(parse_key_script(c.script), c.batches) << c.script;
}

TEST(KeyScript, RefusesWhatItCannotType) {
  const std::pair<std::string, std::string> cases[] = {
      {"1{Foo}2", "unknown key name {Foo}"},
      {"{F25}", "unknown key name {F25}"},
      {"{F0}", "unknown key name {F0}"},
      // A long name is cut, before a whole character.
      {"{" + std::string(3000, 'x') + "}", "unknown key name {" + std::string(24, 'x') + "...}"},
      {"{" + std::string(23, 'x') + "\xC3\xA9xx}",
       "unknown key name {" + std::string(23, 'x') + "...}"},
      {"{" + std::string(3000, 'x'), "a key name is not closed: {" + std::string(15, 'x') + "..."},
      {"{Ctrl+1}", "unknown key name {Ctrl+1}"},
      {"{}", "unknown key name {}"},
      {"ab{Enter", "a key name is not closed: {Enter"},
      {"€", "the screen's character set has no U+20AC"},
      {"a\xFF", "the keys are not valid UTF-8"},
      {"\xC3", "the keys are not valid UTF-8"},
      // U+FFFD typed as itself is well-formed, but the code page lacks it.
      {"a\xEF\xBF\xBD", "the screen's character set has no U+FFFD"},
      // The first fault is refused: a character the code page lacks, or a
      // malformed sequence.
      {"\xC5\xAC\xFF", "the screen's character set has no U+016C"},
      {"\xFF\xC5\xAC", "the keys are not valid UTF-8"},
  };
  for (const auto& [script, message] : cases) {
    try {
      parse_key_script(script);
      ADD_FAILURE() << script << " was accepted";
    } catch (const KeyScriptError& error) {
      EXPECT_EQ(error.what(), message) << script;
    }
  }
}

TEST(KeyScript, WritesKeysByTheirFirstNameOrAsCharacters) {
  const ScriptCase cases[] = {
      {"", {{}}},
      // A character's scan code is the keyboard's, and not written.
      {"a1 -}", {{{'a', 30}, {'1', 2}, {' ', 57}, {'-', 0}, {'}', 0}}}},
      {"{{{Enter}{Esc}{Backspace}{Tab}", {{{'{', 26}, enter, {27, 1}, {8, 14}, {9, 15}}}},
      // Ctrl+M, Ctrl+[, Ctrl+H and Ctrl+I type Enter, Esc, Backspace and Tab.
      {"{Enter}{Esc}{Backspace}{Tab}{Ctrl+J}{Ctrl+A}",
       {{{13, 50}, {27, 26}, {8, 35}, {9, 23}, {10, 36}, {1, 30}}}},
      // Keys without a character by their scan code, as the keypad's editing keys give them.
      {"{End}{KP5}{Del}{F11}{F24}{Ctrl+Break}",
       {{{0, 79}, {0, 76}, {0, 83}, {0, 87}, {0, 118}, {0, 0}}}},
      {"∟▼⌂é\u00A0", {{{28, 0}, {31, 0}, {127, 0}, {0x82, 0}, {0xFF, 0}}}},
      {"1{Wait}{Wait}2", {{{'1', 0}}, {}, {{'2', 0}}}},
  };
  for (const ScriptCase& c : cases) EXPECT_EQ(key_script_of(c.batches), c.script) << c.script;
  EXPECT_THROW(key_script_of({{{0, 200}}}), KeyScriptError);
}

// Every character code, and every named key, is read back as it was written.
TEST(KeyScript, ReadsBackWhatItWrites) {
  KeyBatches batches(1);
  for (int code = 1; code <= 255; ++code)
    batches[0].push_back({static_cast<std::uint8_t>(code), 0});
  batches.push_back({});
  for (int scan : {0, 71, 72, 73, 75, 76, 77, 79, 80, 81, 82, 83, 59, 68, 87, 88, 100, 118}) {
    batches.back().push_back({0, static_cast<std::uint8_t>(scan)});
  }
  const KeyBatches read = parse_key_script(key_script_of(batches));
  ASSERT_EQ(read.size(), batches.size());
  ASSERT_EQ(read[0].size(), batches[0].size());
  for (std::size_t i = 0; i < read[0].size(); ++i)
    EXPECT_EQ(read[0][i].code, batches[0][i].code) << i;
  EXPECT_EQ(read[1], batches[1]);
}

TEST(ScriptedKeys, QueuesTheFirstBatchAtTheFirstLookAndEachLaterWhenAsked) {
  ScriptedKeys keys(parse_key_script("ab{Wait}c"));
  KeyQueue queue;
  keys.look(queue);
  keys.look(queue);
  EXPECT_EQ(queue, (KeyQueue{{'a', 0}, {'b', 0}}));
  EXPECT_FALSE(keys.done());
  EXPECT_TRUE(keys.queue_next(queue));
  EXPECT_EQ(queue.back(), (Key{'c', 0}));
  EXPECT_TRUE(keys.done());
  EXPECT_FALSE(keys.queue_next(queue));
  EXPECT_TRUE(ScriptedKeys().done());
}

// The keys queued at a question are the answer's, the first of the next batch.
TEST(PictureScript, CutsTheKeysAtEachQuestion) {
  PictureScript record;
  const auto give = [&](std::string_view script) {
    const KeyBatches batches = parse_key_script(script);
    for (const Key& key : batches.front()) record.given(key);
  };
  EXPECT_EQ(record.script(), "");
  give("1{Enter}yx");
  record.question_asked(2);
  EXPECT_EQ(record.script(), "1{Enter}");
  give("yx{Enter}2{Enter}");
  record.question_asked(0);
  EXPECT_EQ(record.script(), "1{Enter}{Wait}yx{Enter}2{Enter}");
  record.question_asked(0);
  EXPECT_EQ(record.script(), "1{Enter}{Wait}yx{Enter}2{Enter}{Wait}");
}

// The keys, or the refusal's message, of a script decoded whole (no cuts) or
// in the pieces that the cuts make.
std::string outcome(const std::string& script, const std::vector<std::size_t>& cuts) {
  try {
    KeyBatches batches;
    if (cuts.empty()) {
      batches = parse_key_script(script);
    } else {
      KeyScriptDecoder decoder;
      std::size_t from = 0;
      for (const std::size_t cut : cuts) {
        decoder.take(std::string_view(script).substr(from, cut - from));
        from = cut;
      }
      decoder.take(std::string_view(script).substr(from));
      batches = decoder.finish();
    }
    std::string keys;
    for (const auto& batch : batches) {
      keys += '|';
      for (const Key key : batch)
        keys += std::to_string(key.code) + ':' + std::to_string(key.scan) + ' ';
    }
    return keys;
  } catch (const KeyScriptError& error) {
    return error.what();
  }
}

// Cut anywhere, once or twice, or byte by byte, a script decodes as it does
// whole: names, "{{", CR LF and characters that a cut splits are joined again.
TEST(KeyScript, DecodedInPiecesAsWhole) {
  const std::string scripts[] = {
      "-2\r\n1\n{Enter}{{x}{Wait}N\r",
      "é░ß☺{F12}{ctrl+c}\r\r\n{KP5}",
      "ab{Enter",
      "1{Foo}2",
      "{Ent\ner}",
      "a\xFF",
      "\xC3",
      "x\xE2\x82",
      "a\xEF\xBF\xBD{Esc}",
      "€",
      // The first fault is refused, whatever follows it.
      "l\xC5\xAC\xC6\x0B",
      "\xC6\x0B\xC5\xAC",
      "\xE0\xA3\xA1\xE0\x81\x81",
  };
  for (const std::string& script : scripts) {
    const std::string whole = outcome(script, {});
    std::vector<std::size_t> every_byte;
    for (std::size_t first = 0; first <= script.size(); ++first) {
      every_byte.push_back(first);
      EXPECT_EQ(outcome(script, {first}), whole) << script << " cut at " << first;
      for (std::size_t second = first; second <= script.size(); ++second)
        EXPECT_EQ(outcome(script, {first, second}), whole)
            << script << " cut at " << first << ", " << second;
    }
    EXPECT_EQ(outcome(script, every_byte), whole) << script << " byte by byte";
  }
}

}  // namespace
}  // namespace mandel16
