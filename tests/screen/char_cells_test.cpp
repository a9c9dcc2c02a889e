/*
 * Checks drawing, inverting and scrolling of 8 by 16 pixel character cells in graphics mode. Most
 * tests fill or draw the screen, keep a copy, do one operation and compare all pixels with the
 * copy, so that a stray write outside the cell is found as well. Cells are counted from 1, pixels
 * from 0.
 */
#include <gtest/gtest.h>

#include "app/picture_cycle.h"
#include "core/site_numbers.h"
#include "platform/headless_platform.h"
#include "screen/char_cells.h"
#include "screen/graphics_screen.h"
#include "screen/machine.h"

namespace mandel16 {
namespace {

struct Cell {
  int row, column;
};

// Whole-number division gives a cell index from 0, hence the - 1. Row 28 covers y 432 to 447, as
// 432 / 16 = 27 = 28 - 1.
bool in_cell(Cell cell, int x, int y) {
  return x / cell_width == cell.column - 1 && y / cell_height == cell.row - 1;
}

// The top bit of a glyph's row is its leftmost pixel: x = 0 tests 0x80, x = 7 tests 0x01.
bool glyph_bit(std::uint8_t code, int x, int y) { return glyph_rows(code)[y] & (0x80 >> x); }

class CharCells : public testing::Test {
 protected:
  CharCells() { set_graphics_mode(m, site::set_graphics_mode); }

  std::uint8_t at(int x, int y) const { return pixel_at(m.screen.pixels, x, y); }

  // Every pixel of the screen compared with `before`: inside the cell with
  // `inside(x, y)` (x, y relative to the cell), elsewhere unchanged.
  void expect_only_cell_changed(const Framebuffer& before, Cell cell, auto&& inside) const {
    // Wrong pixels are counted and reported once per cell, instead of one failure for each of
    // them.
    int wrong = 0;
    for (int y = 0; y < screen_height; ++y)
      for (int x = 0; x < screen_width; ++x) {
        const std::uint8_t expected =
            in_cell(cell, x, y) ? inside(x % cell_width, y % cell_height) : pixel_at(before, x, y);
        wrong += at(x, y) != expected;
      }
    EXPECT_EQ(wrong, 0) << "cell (" << cell.row << ", " << cell.column << ")";
  }

  // Must stay declared before `m`, which is initialised from it; members are initialised in the
  // order of declaration.
  HeadlessPlatform platform;
  Machine m{platform};
};

// The table is in code page 437 order: a blank, letters of their own, and the
// full block at 219.
TEST_F(CharCells, GlyphTableHasTheCodePageShapes) {
  GlyphRows full_block;
  full_block.fill(0xff);
  EXPECT_EQ(glyph_rows(' '), GlyphRows{});
  EXPECT_NE(glyph_rows('A'), GlyphRows{});
  EXPECT_NE(glyph_rows('A'), glyph_rows('B'));
  EXPECT_EQ(glyph_rows(219), full_block);
}

TEST_F(CharCells, DrawingReplacesExactlyTheWholeCell) {
  // Includes the top left and bottom right cells of the 30 by 80 grid, where a cell counted
  // wrongly would leave the screen.
  const Cell cells[] = {{28, 1}, {1, 1}, {30, 80}, {15, 41}};
  for (const Cell cell : cells) {
    for (const std::uint8_t code : {std::uint8_t{' '}, std::uint8_t{'A'}, std::uint8_t{1}}) {
      // Colour 7 is neither the glyph's 15 nor the background's 0, so a pixel of the cell that was
      // not written is noticed.
      m.screen.pixels.fill(7);
      const Framebuffer before = m.screen.pixels;
      draw_char_cell(m, cell.row, cell.column, code);
      expect_only_cell_changed(before, cell, [&](int x, int y) -> std::uint8_t {
        return glyph_bit(code, x, y) ? 15 : 0;
      });
    }
  }
}

TEST_F(CharCells, BlankErasesTheCellAtRow28Column1) {
  m.screen.pixels.fill(9);
  draw_char_cell(m, 28, 1, ' ');
  for (int y = 432; y <= 447; ++y)
    for (int x = 0; x <= 7; ++x) EXPECT_EQ(at(x, y), 0) << x << ", " << y;
  // One pixel to the right of the cell, one above and one below keep the fill colour.
  EXPECT_EQ(at(8, 440), 9);
  EXPECT_EQ(at(0, 431), 9);
  EXPECT_EQ(at(0, 448), 9);
}

TEST_F(CharCells, GlyphIsDrawnInTheTextColour) {
  m.screen.text_colour = 4;
  const Framebuffer before = m.screen.pixels;
  draw_char_cell(m, 3, 5, 'W');
  expect_only_cell_changed(before, {3, 5}, [](int x, int y) -> std::uint8_t {
    return glyph_bit('W', x, y) ? 4 : 0;
  });
}

TEST_F(CharCells, InversionComplementsEveryPixelAndTwiceRestores) {
  m.screen.pixels.fill(6);
  const Framebuffer untouched = m.screen.pixels;
  invert_char_cell(m, 10, 20);
  // The complement is within four bits: 6 becomes 15 - 6 = 9, and 0 becomes 15.
  expect_only_cell_changed(untouched, {10, 20}, [](int, int) -> std::uint8_t { return 9; });
  invert_char_cell(m, 10, 20);
  EXPECT_EQ(m.screen.pixels, untouched);

  m.screen.pixels.fill(0);
  invert_char_cell(m, 1, 1);
  expect_only_cell_changed(Framebuffer{}, {1, 1}, [](int, int) -> std::uint8_t { return 15; });
}

TEST_F(CharCells, InvertedCharacterShowsTheGlyphInZeroOnFifteen) {
  draw_char_cell(m, 12, 33, 'g');
  const Framebuffer before = m.screen.pixels;
  invert_char_cell(m, 12, 33);
  expect_only_cell_changed(before, {12, 33}, [](int x, int y) -> std::uint8_t {
    return glyph_bit('g', x, y) ? 0 : 15;
  });
}

TEST_F(CharCells, ScrollMovesRows2To29UpAndBlanksRow29) {
  // A pattern in which every pixel row differs from its neighbours.
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x) pixel_at(m.screen.pixels, x, y) = (x + y) % 15 + 1;
  set_picture_viewport(m);
  const Framebuffer before = m.screen.pixels;
  scroll_text_area(m);

  // The viewport's border had its bottom row at y = 417; one text row up is 417 - 16 = 401.
  for (int x = 3; x <= 417; ++x) EXPECT_EQ(at(x, 401), 11) << x;  // the border's bottom row
  for (int y = 0; y <= 447; ++y)
    for (int x = 0; x < screen_width; ++x)
      ASSERT_EQ(at(x, y), pixel_at(before, x, y + 16)) << x << ", " << y;
  // Row 29 is left blank; row 30, from y = 464 on, takes no part in the scroll and is compared
  // unmoved.
  for (int y = 448; y <= 463; ++y)
    for (int x = 0; x < screen_width; ++x) ASSERT_EQ(at(x, y), 0) << x << ", " << y;
  for (int y = 464; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x)
      ASSERT_EQ(at(x, y), pixel_at(before, x, y)) << x << ", " << y;
}

}  // namespace
}  // namespace mandel16
