#pragma once

#include <array>
#include <cstdint>

#include "screen/text_cursor.h"

namespace mandel16 {

struct Machine;

// The 16 pixel rows of a character's 8 x 16 shape, the top row first and the
// leftmost pixel of a row in its high bit.
using GlyphRows = std::array<std::uint8_t, cell_height>;

// The shape in which the screen draws a character code.
const GlyphRows& glyph_rows(std::uint8_t code);

// Draws one character into its cell (row, column counted from 1): the glyph's
// pixels in the text colour, every other pixel of the cell in index 0.
void draw_char_cell(Machine& m, int row, int column, std::uint8_t code);

// Replaces every pixel p of the cell by 15 - p; a second inversion restores it.
void invert_char_cell(Machine& m, int row, int column);

// Moves text rows 2-29 up one row and blanks row 29; row 30 stays as it is.
void scroll_text_area(Machine& m);

}  // namespace mandel16
