/*
 * Puts characters on a headless machine's screen and checks that the text read back from the
 * pixels alone is the same. The fixture draws code page 437 codes cell by cell, and the reader
 * answers in UTF-8; the last test lets a scripted run of the whole program do the drawing. Rows
 * and columns count from 1, but the vector of lines counts from 0, so row 5 is lines[4].
 */
#include "tools/replay/screen_reading.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/headless_platform.h"
#include "screen/char_cells.h"
#include "screen/graphics_screen.h"
#include "screen/machine.h"
#include "tools/replay/scripted_program.h"

namespace mandel16 {
namespace {

// A newline ends a line rather than starting another, so 30 lines come out only if the last row,
// even an empty one, has its own newline.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

struct ScreenReading : ::testing::Test {
  ScreenReading() { set_graphics_mode(m, 1); }

  void draw(int row, int column, const std::string& codes) {
    // The cast keeps codes above 127 from turning negative where char is signed.
    for (const char code : codes) draw_char_cell(m, row, column++, static_cast<std::uint8_t>(code));
  }

  // Declared before the machine, which is built on a reference to it.
  HeadlessPlatform platform;
  Machine m{platform};
};

TEST_F(ScreenReading, ReadsEachGlyphAsItsCharacter) {
  draw(1, 1, "A1 = ? -2");
  draw(2, 78, "\xB0\x01\xE1");
  // The blank glyphs: a space, code 0 and code 255.
  draw(3, 1, std::string("x\0 \xFFy", 5));
  invert_char_cell(m, 4, 2);
  const std::vector<std::string> lines = lines_of(screen_text(m.screen.pixels));
  ASSERT_EQ(lines.size(), 30u);
  // Blank cells after the last character are not part of the line.
  EXPECT_EQ(lines[0], "A1 = ? -2");
  EXPECT_EQ(lines[1], std::string(77, ' ') + "░☺ß");
  // The codes are x, 0, a space, 255 and y, so three spaces are read in the middle. The explicit
  // length of 5 above keeps code 0 from ending the string.
  EXPECT_EQ(lines[2], "x   y");
  // The input cursor on a blank cell shows a full block.
  EXPECT_EQ(lines[3], " █");
  EXPECT_EQ(lines[29], "");
  EXPECT_EQ(shown_code(m.screen.pixels, 1, 1), 'A');
  EXPECT_EQ(shown_code(m.screen.pixels, 3, 2), ' ');
}

TEST_F(ScreenReading, CellsShowingNoGlyphAreMarked) {
  draw(5, 1, "AB");
  // Both pixels lie at y = (5 - 1) * 16 = 64, the top of text row 5: x = 0 belongs to the first
  // cell and x = 8 to the second.
  pixel_at(m.screen.pixels, 0, 64) = 3;    // a coloured pixel in a blank cell
  pixel_at(m.screen.pixels, 8, 64) ^= 15;  // a glyph with one pixel flipped
  EXPECT_EQ(shown_code(m.screen.pixels, 5, 1), std::nullopt);
  EXPECT_EQ(lines_of(screen_text(m.screen.pixels))[4], "\uFFFD\uFFFD");
}

TEST(ScriptedPicture, DefaultAnswersShowTheDialogAndTheLabels) {
  // Each newline is an Enter. The script stops short of answering the NEW GRAPHIC question, so the
  // program is still waiting, with its cursor shown in row 25, when the keys run out.
  ScriptedProgram program(parse_key_script("-2\n1\n-1.5\n1.5\n412\n412\n200\nN\nL\n"));
  program.run();
  ASSERT_FALSE(program.ended());
  const std::vector<std::string> lines = lines_of(screen_text(program.machine().screen.pixels));
  ASSERT_EQ(lines.size(), 30u);
  // The picture fills columns 1 to 53; the text column starts at 54.
  const auto text_column = [&](int row) {
    // Decoding comes before the cut so that 53 counts columns and not bytes, as a cell that shows
    // no glyph takes three bytes in UTF-8. A line shorter than 53 characters would make substr
    // throw.
    return decode_utf8(lines[static_cast<std::size_t>(row - 1)]).substr(53);
  };
  const std::pair<int, std::u32string> rows[] = {
      {1, U""},
      {2, U"  1.5"},
      {4, U"   A1 = ? -2"},
      {5, U"   A2 = ? 1"},
      {6, U"   DA=ABS(A2-A1)"},
      {7, U" DA= 3"},
      {8, U"   ----------------------"},
      {9, U"   Better if DB=DA"},
      {10, U"   B1 = ? -1.5"},
      {11, U"   B2 = ? 1.5"},
      {12, U" DB= 3"},
      {13, U"  ----------------------"},
      {14, U"   For resolution use"},
      {15, U"   multiples of 4."},
      {16, U"   A RES (<416)= ? 412"},
      {17, U"   B RES (<416)= ? 412"},
      {18, U"   AMPLIF= .3333333"},
      {19, U"  ----------------------"},
      {20, U"   Max nbr of Iterations"},
      {21, U"    (aprox range 20-200)"},
      {22, U"   N max= ? 200"},
      {23, U"    Grade [Y/N] = ? N"},
      {24, U"   Line/Point [L/P]=? L"},
      {25, U" NEW GRAPHIC ? [Y/N]:? █"},
      {26, U" -1.5"},
      {27, U"      mandel16 (GPL)"},
  };
  for (const auto& [row, text] : rows) EXPECT_EQ(text_column(row), text) << "row " << row;
  EXPECT_EQ(lines[27],
            "-2                                         1                    < Esc > = SAIR");
  EXPECT_EQ(lines[28], "");
  EXPECT_EQ(lines[29], "");
}

}  // namespace
}  // namespace mandel16
