/*
 * Checks the mapping between code page 437 and Unicode in both directions, and the decoder that
 * turns UTF-8 bytes into characters. A loop sends all 256 codes through their characters and back,
 * and literal pairs then pin single entries, which a consistent mix-up of both directions would
 * otherwise survive. The decoder tests compare whole strings and the flag that reports malformed
 * input.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace mandel16 {
namespace {

TEST(Cp437, EveryCodeComesBackFromItsCharacter) {
  for (int code = 0; code < 256; ++code) {
    const char32_t character = unicode_from_cp437(static_cast<std::uint8_t>(code));
    EXPECT_EQ(cp437_from_unicode(character), std::optional<std::uint8_t>(code)) << "code " << code;
  }
}

TEST(Cp437, CharactersOfTheCodePage) {
  struct Case {
    char32_t character;
    std::uint8_t code;
  };
  // Characters and codes are not one to one: ß and β share 225, and the two forms of mu share 230.
  // A carriage return gives 13, yet 13 gives back ♪, so only the trip that starts from a code is
  // the identity.
  const Case cases[] = {
      {U'A', 65},  {U'~', 126}, {U'é', 130}, {U'ç', 135}, {U'ñ', 164}, {U'Ñ', 165},
      {U'ü', 129}, {U'Ü', 154}, {U'Ç', 128}, {U'É', 144}, {U'ß', 225}, {U'β', 225},
      {U'µ', 230}, {U'μ', 230}, {U'½', 171}, {U'░', 176}, {U'│', 179}, {U'╬', 206},
      {U'█', 219}, {U'■', 254}, {U'☺', 1},   {U'←', 27},  {U'⌂', 127}, {U'\u00A0', 255},
      {U'\t', 9},  {U'\r', 13}, {U'\0', 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_from_unicode(c.character), std::optional<std::uint8_t>(c.code))
        << "U+" << std::hex << static_cast<std::uint32_t>(c.character);
  }
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoCode) {
  for (const char32_t character : {U'€', U'ő', U'Ž', U'あ', U'\uFFFD', U'\U0001F600'}) {
    EXPECT_EQ(cp437_from_unicode(character), std::nullopt)
        << "U+" << std::hex << static_cast<std::uint32_t>(character);
  }
}

TEST(Cp437, GlyphsOfTheControlCodesArePictures) {
  EXPECT_EQ(unicode_from_cp437(0), U'\0');
  EXPECT_EQ(unicode_from_cp437(1), U'☺');
  EXPECT_EQ(unicode_from_cp437(13), U'♪');
  EXPECT_EQ(unicode_from_cp437(127), U'⌂');
  EXPECT_EQ(unicode_from_cp437(130), U'é');
  EXPECT_EQ(unicode_from_cp437(255), U'\u00A0');
}

TEST(Utf8, DecodesOneToFourByteSequences) {
  EXPECT_EQ(decode_utf8("a\xC3\xA9\xE2\x94\x82\xF0\x9F\x98\x80z"), U"aé│\U0001F600z");
  EXPECT_EQ(decode_utf8(""), U"");
}

TEST(Utf8, EachMalformedSequenceBecomesOneReplacementCharacter) {
  struct Case {
    const char* text;
    std::u32string characters;
  };
  const Case cases[] = {
      {"a\x80z", U"a\uFFFDz"},          // stray continuation byte
      {"a\xC3", U"a\uFFFD"},            // truncated at the end
      {"\xE2\x94z", U"\uFFFDz"},        // truncated before an ASCII byte
      {"\xC0\xAF", U"\uFFFD\uFFFD"},    // C0 cannot start a sequence
      {"\xE0\x80\xAF", U"\uFFFD"},      // overlong three-byte form
      {"\xED\xA0\x80", U"\uFFFD"},      // surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD"},  // beyond U+10FFFF
      {"\xFF\xC3\xA9", U"\uFFFDé"},     // bad lead byte, then a good sequence
  };
  for (const Case& c : cases) {
    // Starts false, so that the call has to set it.
    bool malformed = false;
    EXPECT_EQ(decode_utf8(c.text, &malformed), c.characters) << c.text;
    EXPECT_TRUE(malformed) << c.text;
  }
}

TEST(Utf8, ReplacementCharacterOfTheTextItselfIsNoMalformedSequence) {
  // Starts true, so the test passes only if the decoder clears the flag on well-formed text. The
  // output alone cannot tell this case from a malformed one.
  bool malformed = true;
  EXPECT_EQ(decode_utf8("a\xEF\xBF\xBDz", &malformed), U"a\uFFFDz");
  EXPECT_FALSE(malformed);
}

}  // namespace
}  // namespace mandel16
