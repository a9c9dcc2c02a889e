#include <gtest/gtest.h>

#include "app/parameter_dialog.h"
#include "tests/support/screen_text.h"
#include "tests/support/typed_keys.h"
#include "tools/replay/scripted_program.h"

namespace mandel16 {
namespace {

using test_support::typed;

std::string shown(const Machine& m, int row, int column, std::size_t length) {
  return text_row(m, row).substr(static_cast<std::size_t>(column - 1), length);
}

// The dialog as it stands once its last answer is typed and the picture is done.
const Machine& dialog_after(ScriptedProgram& program) {
  program.run();
  EXPECT_FALSE(program.ended()) << program.terminal();
  return program.machine();
}

TEST(ParameterDialog, EveryTextAndAnswerStandsInItsCell) {
  ScriptedProgram program({typed("-2\r1\r-1.5\r1.5\r8\r8\r20\rn\rl\r")});
  const Machine& m = dialog_after(program);
  struct Cell {
    int row, column;
    std::string text;
  };
  const Cell cells[] = {
      {4, 57, "A1 = ? -2 "},
      {5, 57, "A2 = ? 1 "},
      {6, 57, "DA=ABS(A2-A1) "},
      {7, 55, "DA= 3  "},
      {8, 57, std::string(22, '-') + " "},
      {9, 57, "Better if DB=DA "},
      {10, 57, "B1 = ? -1.5 "},
      {11, 57, "B2 = ? 1.5 "},
      {12, 55, "DB= 3  "},
      {13, 55, " " + std::string(22, '-') + " "},
      {14, 57, "For resolution use "},
      {15, 57, "multiples of 4. "},
      {16, 57, "A RES (<416)= ? 8 "},
      {17, 57, "B RES (<416)= ? 8 "},
      {18, 57, "AMPLIF= .3333333  "},
      {19, 56, std::string(22, '-') + " "},
      {20, 57, "Max nbr of Iterations "},
      {21, 57, " (aprox range 20-200) "},
      {22, 57, "N max= ? 20 "},
      {23, 55, "   Grade [Y/N] = ? n "},
      {24, 57, "Line/Point [L/P]=? l "},
  };
  for (const Cell& c : cells) EXPECT_EQ(shown(m, c.row, c.column, c.text.size()), c.text) << c.row;
}

TEST(ParameterDialog, SpansAreShownUnsignedAndTheMagnificationUsesTheSignedSpans) {
  struct Case {
    std::string keys;
    std::string da, db, amplif;
  };
  const Case cases[] = {
      {"1\r-2\r-1\r1\r4\r4\r10\rn\rl\r", "DA= 3 ", "DB= 2 ", "AMPLIF=-.3333333 "},
      {"1\r-1\r-1\r1\r4\r4\r10\rn\rl\r", "DA= 2 ", "DB= 2 ", "AMPLIF=-.5 "},
      {"-1\r2\r0\r2\r4\r4\r10\rn\rl\r", "DA= 3 ", "DB= 2 ", "AMPLIF= .5 "},
      {"0\r2\r0\r3\r4\r4\r10\rn\rl\r", "DA= 2 ", "DB= 3 ", "AMPLIF= .5 "},
  };
  for (const Case& c : cases) {
    ScriptedProgram program({typed(c.keys)});
    const Machine& m = dialog_after(program);
    EXPECT_EQ(shown(m, 7, 55, c.da.size()), c.da) << c.keys;
    EXPECT_EQ(shown(m, 12, 55, c.db.size()), c.db) << c.keys;
    EXPECT_EQ(shown(m, 18, 57, c.amplif.size()), c.amplif) << c.keys;
  }
}

// A2 is stored as the double nearest to the typed decimal, 1 + 157 × 2^-52, in
// one rounding; rounded first to a 64-bit significand it would land on the
// midpoint below it and then go to the even neighbour, 1 + 156 × 2^-52. (The
// two bounds are one 32-bit float, so the world window refuses them.)
TEST(ParameterDialog, TypedBoundsAreTheDoublesNearestToTheDecimals) {
  ScriptedProgram program({typed("1\r1.00000000000003475\r-1\r1\r4\r4\r10\rn\rl\r")});
  program.run();
  EXPECT_EQ(program.terminal(), "\nError 5 at pgm-ctr: 305");
  EXPECT_EQ(shown(program.machine(), 7, 55, 15), "DA= 3.4861E-14 ");
  EXPECT_EQ(shown(program.machine(), 18, 57, 21), "AMPLIF= 2.868535E+13 ");
}

TEST(ParameterDialog, ZeroSpanStillAsksForTheLimitBeforeTheReport) {
  ScriptedProgram program({typed("0\r0\r-1\r1\r4\r4\r"), typed("20\r")});
  program.run();
  EXPECT_EQ(program.terminal(), "\nError 11 at pgm-ctr: 1901");
  EXPECT_EQ(shown(program.machine(), 22, 57, 11), "N max= ? 20");
}

TEST(NormaliseAnswer, KeepsTheFirstCharacterUpperCased) {
  EXPECT_EQ(normalise_answer("yes"), "Y");
  EXPECT_EQ(normalise_answer("p"), "P");
  EXPECT_EQ(normalise_answer("\xa4"), "\xa5");  // n with tilde
  EXPECT_EQ(normalise_answer(""), "");
}

}  // namespace
}  // namespace mandel16
