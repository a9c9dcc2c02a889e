#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mandel16 {

// The screen's character set, code page 437, next to Unicode: what a typed
// character becomes on the screen, and what a screen character is as text.

// The code page 437 code that shows `character`, or nothing when the code page
// has no such character. Besides the glyph of each code, the C0 control
// characters and DEL give their own codes (a typed tab is 9), and a few
// look-alikes give the code of their twin (Greek small beta gives 225, the
// German sharp s).
std::optional<std::uint8_t> cp437_from_unicode(char32_t character);

// The Unicode character that the glyph of `code` shows: 1 to 31 and 127 are the
// pictures (smiling face, arrows, house), not control characters; 0, the
// blank glyph, is U+0000 and 255 the no-break space.
char32_t unicode_from_cp437(std::uint8_t code);

// The character that `code` reads as in plain text: its glyph's character, but
// a space for the blank glyphs 0 and 255, which are no space in Unicode.
char32_t text_character_of_cp437(std::uint8_t code);

// Appends the UTF-8 bytes of `character`, which lies in the basic plane, as
// the code page's characters and U+FFFD do.
void append_utf8(std::string& text, char32_t character);

// The characters of a UTF-8 text. Each malformed sequence (a stray
// continuation byte, a truncated, overlong or surrogate sequence, a value above
// U+10FFFF) becomes one U+FFFD, which the code page does not have; `malformed`,
// when given, tells whether there was one, since the text may hold U+FFFD itself.
std::u32string decode_utf8(std::string_view text, bool* malformed = nullptr);

}  // namespace mandel16
