#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace mandel16 {
namespace {

// A row of eight codes a line, with their glyphs.
// clang-format off
constexpr std::array<char32_t, 256> glyph_characters = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00 NUL ☺ ☻ ♥ ♦ ♣ ♠ •
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08 ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10 ► ◄ ↕ ‼ ¶ § ▬ ↨
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18 ↑ ↓ → ← ∟ ↔ ▲ ▼
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20 space ! " # $ % & '
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28 ( ) * + , - . /
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30 0 1 2 3 4 5 6 7
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38 8 9 : ; < = > ?
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40 @ A B C D E F G
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48 H I J K L M N O
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50 P Q R S T U V W
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58 X Y Z [ \ ] ^ _
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60 ` a b c d e f g
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68 h i j k l m n o
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70 p q r s t u v w
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78 x y z { | } ~ ⌂
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80 Ç ü é â ä à å ç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88 ê ë è ï î ì Ä Å
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90 É æ Æ ô ö ò û ù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98 ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0 á í ó ú ñ Ñ ª º
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8 ¿ ⌐ ¬ ½ ¼ ¡ « »
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0 ░ ▒ ▓ │ ┤ ╡ ╢ ╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8 ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0 └ ┴ ┬ ├ ─ ┼ ╞ ╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8 ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0 ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8 ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0 α ß Γ π Σ σ µ τ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8 Φ Θ Ω δ ∞ φ ε ∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0 ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8 ° ∙ · √ ⁿ ² ■ no-break-space
};
// clang-format on

// Characters that look like a glyph of the code page but have their own code
// point: Greek beta and mu, the ohm and n-ary sum signs, the empty set, the
// straight phi and the element-of sign.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 7> look_alikes = {{
    {0x03B2, 0xE1},
    {0x03BC, 0xE6},
    {0x2126, 0xEA},
    {0x2211, 0xE4},
    {0x2205, 0xED},
    {0x03D5, 0xED},
    {0x2208, 0xEE},
}};

constexpr char32_t delete_character = 0x7F;
constexpr char32_t first_printable = 0x20;

// Every character that has a code, sorted by character for a binary search:
// the glyphs, the control characters and the look-alikes.
constexpr auto codes_by_character = [] {
  std::array<std::pair<char32_t, std::uint8_t>, 256 + 32 + look_alikes.size()> table{};
  std::size_t next = 0;
  for (std::size_t code = 0; code < 256; ++code) {
    table[next++] = {glyph_characters[code], static_cast<std::uint8_t>(code)};
  }
  // The glyph of 0 is U+0000 already, and DEL's glyph entry is the house.
  for (char32_t control = 1; control < first_printable; ++control) {
    table[next++] = {control, static_cast<std::uint8_t>(control)};
  }
  table[next++] = {delete_character, static_cast<std::uint8_t>(delete_character)};
  for (const auto& look_alike : look_alikes) table[next++] = look_alike;
  std::sort(table.begin(), table.end());
  return table;
}();

constexpr char32_t replacement_character = 0xFFFD;

// What the lead byte of a multi-byte UTF-8 sequence tells: how many
// continuation bytes follow, the value bits it carries, and the smallest value
// the sequence may encode (anything smaller has a shorter form and is refused).
struct SequenceStart {
  std::size_t continuations;
  char32_t value;
  char32_t smallest;
};

std::optional<SequenceStart> read_lead_byte(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return SequenceStart{1, lead & 0x1Fu, 0x80};
  if (lead >= 0xE0 && lead <= 0xEF) return SequenceStart{2, lead & 0x0Fu, 0x800};
  if (lead >= 0xF0 && lead <= 0xF4) return SequenceStart{3, lead & 0x07u, 0x10000};
  return std::nullopt;
}

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::optional<std::uint8_t> cp437_from_unicode(char32_t character) {
  const auto found =
      std::lower_bound(codes_by_character.begin(), codes_by_character.end(), character,
                       [](const auto& entry, char32_t c) { return entry.first < c; });
  if (found == codes_by_character.end() || found->first != character) return std::nullopt;
  return found->second;
}

char32_t unicode_from_cp437(std::uint8_t code) { return glyph_characters[code]; }

char32_t text_character_of_cp437(std::uint8_t code) {
  return code == 0 || code == 255 ? U' ' : unicode_from_cp437(code);
}

void append_utf8(std::string& text, char32_t character) {
  if (character < 0x80) {
    text += static_cast<char>(character);
  } else if (character < 0x800) {
    text += static_cast<char>(0xC0 | character >> 6);
    text += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | character >> 12);
    text += static_cast<char>(0x80 | (character >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (character & 0x3F));
  }
}

std::u32string decode_utf8(std::string_view text, bool* malformed) {
  std::u32string characters;
  bool any_malformed = false;
  std::size_t next = 0;
  while (next < text.size()) {
    const auto lead = static_cast<unsigned char>(text[next++]);
    if (lead < 0x80) {
      characters += lead;
      continue;
    }
    const std::optional<SequenceStart> start = read_lead_byte(lead);
    if (!start) {
      characters += replacement_character;
      any_malformed = true;
      continue;
    }
    char32_t value = start->value;
    std::size_t taken = 0;
    while (taken < start->continuations && next < text.size() && is_continuation_byte(text[next])) {
      value = value << 6 | (static_cast<unsigned char>(text[next++]) & 0x3Fu);
      ++taken;
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    const bool well_formed = taken == start->continuations && value >= start->smallest &&
                             value <= 0x10FFFF && !surrogate;
    characters += well_formed ? value : replacement_character;
    any_malformed |= !well_formed;
  }
  if (malformed) *malformed = any_malformed;
  return characters;
}

}  // namespace mandel16
