/*
 * Reads text back from the screen's pixels by matching each character cell against the glyph
 * shapes. A cell becomes a shape of one bit a pixel, a table built on first use turns the shape
 * into a code, and the code becomes a Unicode character. Joining these cell by cell gives the text
 * of the whole screen.
 */
#include "tools/replay/screen_reading.h"

#include <map>

#include "platform/cp437.h"
#include "screen/char_cells.h"
#include "screen/text_cursor.h"

namespace mandel16 {
namespace {

constexpr std::uint8_t text_colour = 15;
constexpr char32_t replacement_character = 0xFFFD;

// Every glyph shape with the code it reads as: the first code of each shape,
// the printable ASCII characters first.
const std::map<GlyphRows, std::uint8_t>& codes_by_shape() {
  static const std::map<GlyphRows, std::uint8_t> codes = [] {
    std::map<GlyphRows, std::uint8_t> table;
    // emplace leaves an entry that is already there alone, so the first code with a shape keeps
    // it, and the second pass adds only shapes not yet seen.
    for (int code = ' '; code <= '~'; ++code)
      table.emplace(glyph_rows(static_cast<std::uint8_t>(code)), code);
    for (int code = 0; code < 256; ++code)
      table.emplace(glyph_rows(static_cast<std::uint8_t>(code)), code);
    return table;
  }();
  return codes;
}

// The cell as a glyph shape, if every pixel is either the text colour or 0.
std::optional<GlyphRows> cell_shape(const Framebuffer& pixels, int row, int column) {
  // Rows and columns count from 1, pixels from 0.
  const int left = (column - 1) * cell_width;
  const int top = (row - 1) * cell_height;
  GlyphRows shape{};
  for (int y = 0; y < cell_height; ++y) {
    for (int x = 0; x < cell_width; ++x) {
      const std::uint8_t pixel = pixel_at(pixels, left + x, top + y);
      if (pixel == text_colour) {
        // The leftmost pixel is the highest bit: x = 0 sets 0x80, x = 2 sets 0x20.
        shape[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
      } else if (pixel != 0) {
        return std::nullopt;
      }
    }
  }
  return shape;
}

bool cell_is_black(const Framebuffer& pixels, int row, int column) {
  const int left = (column - 1) * cell_width;
  const int top = (row - 1) * cell_height;
  for (int y = 0; y < cell_height; ++y)
    for (int x = 0; x < cell_width; ++x)
      if (pixel_at(pixels, left + x, top + y) != 0) return false;
  return true;
}

char32_t cell_character(const Framebuffer& pixels, int row, int column) {
  const std::optional<std::uint8_t> code = shown_code(pixels, row, column);
  if (!code) return cell_is_black(pixels, row, column) ? U' ' : replacement_character;
  return text_character_of_cp437(*code);
}

}  // namespace

std::optional<std::uint8_t> shown_code(const Framebuffer& pixels, int row, int column) {
  const std::optional<GlyphRows> shape = cell_shape(pixels, row, column);
  if (!shape) return std::nullopt;
  const auto& codes = codes_by_shape();
  const auto found = codes.find(*shape);
  if (found == codes.end()) return std::nullopt;
  return found->second;
}

std::string screen_text(const Framebuffer& pixels) {
  std::string text;
  for (int row = 1; row <= text_rows; ++row) {
    std::string line;
    for (int column = 1; column <= text_columns; ++column)
      append_utf8(line, cell_character(pixels, row, column));
    // For a line of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole line
    // is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace mandel16
