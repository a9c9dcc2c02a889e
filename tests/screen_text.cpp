/*
 * Reads text back from the drawn pixels: a cell is compared with one glyph after another until one
 * matches exactly, and the characters found are joined from left to right into a row.
 */
#include "tests/screen_text.h"

#include "screen/char_cells.h"

namespace mandel16 {
namespace {

// Set glyph bits must show the current text colour and the others index 0, so visible text drawn
// in another colour does not match.
bool cell_shows(const Machine& m, int row, int column, std::uint8_t code) {
  const GlyphRows& glyph = glyph_rows(code);
  const int left = (column - 1) * cell_width;
  const int top = (row - 1) * cell_height;
  for (int y = 0; y < cell_height; ++y)
    for (int x = 0; x < cell_width; ++x) {
      const std::uint8_t expected = (glyph[y] & (0x80 >> x)) ? m.screen.text_colour : 0;
      if (pixel_at(m.screen.pixels, left + x, top + y) != expected) return false;
    }
  return true;
}

// Some codes share a shape (the blank, code 0 and code 255 all draw nothing), so
// the printable characters are tried first.
char read_cell(const Machine& m, int row, int column) {
  for (int code = ' '; code <= '~'; ++code)
    if (cell_shows(m, row, column, static_cast<std::uint8_t>(code))) return static_cast<char>(code);
  for (int code = 0; code < 256; ++code)
    if ((code < ' ' || code > '~') && cell_shows(m, row, column, static_cast<std::uint8_t>(code)))
      return static_cast<char>(code);
  return '?';
}

}  // namespace

std::string text_row(const Machine& m, int row) {
  std::string text;
  for (int column = 1; column <= text_columns; ++column) text += read_cell(m, row, column);
  return text;
}

std::string trimmed_text_row(const Machine& m, int row) {
  std::string text = text_row(m, row);
  // In a wholly blank row find_last_not_of gives npos, and npos + 1 is 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace mandel16
