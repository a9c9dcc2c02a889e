#include "screen/char_cells.h"

#include <algorithm>
#include <cstring>

#include "screen/display_pacing.h"
#include "screen/machine.h"

namespace mandel16 {
namespace {

constexpr int glyph_count = 256;
static_assert(cell_width == 8, "a glyph row is one byte");

// Generated at build time from the console font.
constexpr std::array<GlyphRows, glyph_count> glyph_table = {{
#include "glyph_table.inc"
}};

// Each glyph row's eight pixels as eight masks, the leftmost first: all ones
// where the row has its bit. A character is drawn a row of masks at a time,
// not a pixel at a time; the dialog draws hundreds of them.
using RowMasks = std::array<std::uint8_t, cell_width>;
static_assert(sizeof(RowMasks) == sizeof(std::uint64_t), "a row's masks fill a word");
constexpr std::array<RowMasks, 256> row_masks = [] {
  std::array<RowMasks, 256> masks{};
  for (int bits = 0; bits < 256; ++bits)
    for (int x = 0; x < cell_width; ++x) masks[bits][x] = (bits & (0x80 >> x)) ? 0xFF : 0x00;
  return masks;
}();

// The scrolling area, text rows 2-29, as pixel rows [begin, end); row 30 lies below it.
constexpr int scrolled_rows_begin = cell_height;
constexpr int scrolled_rows_end = (text_rows - 1) * cell_height;

// Calls fn(pixel, x, y) for every pixel of the cell; x, y is its place in the glyph.
template <typename Fn>
void for_each_cell_pixel(Machine& m, int row, int column, Fn fn) {
  const int left = (column - 1) * cell_width;
  const int top = (row - 1) * cell_height;
  for (int y = 0; y < cell_height; ++y)
    for (int x = 0; x < cell_width; ++x) fn(pixel_at(m.screen.pixels, left + x, top + y), x, y);
}

}  // namespace

const GlyphRows& glyph_rows(std::uint8_t code) { return glyph_table[code]; }

void draw_char_cell(Machine& m, int row, int column, std::uint8_t code) {
  const GlyphRows& glyph = glyph_rows(code);
  // The text colour in each of a word's eight bytes, one for each pixel.
  const std::uint64_t ink = m.screen.text_colour * std::uint64_t{0x0101010101010101};
  const int left = (column - 1) * cell_width;
  const int top = (row - 1) * cell_height;
  for (int y = 0; y < cell_height; ++y) {
    std::uint64_t pixels;
    std::memcpy(&pixels, row_masks[glyph[y]].data(), sizeof pixels);
    pixels &= ink;
    std::memcpy(&pixel_at(m.screen.pixels, left, top + y), &pixels, sizeof pixels);
  }
  pace_display(m, 1);
}

void invert_char_cell(Machine& m, int row, int column) {
  for_each_cell_pixel(m, row, column, [](std::uint8_t& pixel, int, int) {
    pixel = static_cast<std::uint8_t>(15 - pixel);
  });
  pace_display(m, 1);
}

void scroll_text_area(Machine& m) {
  Framebuffer& pixels = m.screen.pixels;
  const auto row_start = [&](int y) { return pixels.begin() + y * screen_width; };
  // Moving to lower addresses, so a forward copy never reads what it has written.
  std::copy(row_start(scrolled_rows_begin), row_start(scrolled_rows_end), pixels.begin());
  std::fill(row_start(scrolled_rows_end - cell_height), row_start(scrolled_rows_end),
            std::uint8_t{0});
  // Weighted by the pixels moved, like a box of the same size.
  pace_display(m,
               (scrolled_rows_end - scrolled_rows_begin) * screen_width / pixels_per_pacing_unit);
}

}  // namespace mandel16
