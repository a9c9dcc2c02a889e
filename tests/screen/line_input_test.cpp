#include "screen/line_input.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/pc_scan_codes.h"
#include "core/site_numbers.h"
#include "platform/headless_platform.h"
#include "screen/char_cells.h"
#include "screen/machine.h"
#include "screen/text_output.h"
#include "tests/support/screen_text.h"

namespace mandel16 {
namespace {

constexpr Key enter{key_enter, 28};
constexpr Key backspace{key_backspace, 14};
constexpr Key esc{key_esc, 1};
// Code 0 marks a key without a character; the scan code in the second field tells such keys apart.
constexpr Key left_arrow{0, pc_scan::left};
constexpr Key up_arrow{0, 72};
constexpr Key f1{0, 59};

// The keys that type the characters of `text`.
std::vector<Key> typing(const std::string& text) {
  std::vector<Key> keys;
  for (const char c : text) keys.push_back({static_cast<std::uint8_t>(c), 0});
  return keys;
}

std::vector<Key> operator+(std::vector<Key> keys, const std::vector<Key>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}
std::vector<Key> operator+(std::vector<Key> keys, Key key) {
  return std::move(keys) + std::vector<Key>{key};
}

std::string blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

class LineInput : public testing::Test {
 protected:
  LineInput() { set_graphics_mode(m, site::set_graphics_mode); }

  // Replaces whatever is still queued, so no key is carried over from an earlier run.
  void queue_keys(const std::vector<Key>& keys) { m.keys.assign(keys.begin(), keys.end()); }

  // Runs the editor on `keys`; it is left waiting for the next one.
  void type_and_wait(const std::vector<Key>& keys) {
    queue_keys(keys);
    // The platform has no scripted keys, so the editor throws as soon as the queue is empty.
    EXPECT_THROW(edit_line(m), KeysExhausted);
  }

  // The keys must include Enter; without it edit_line throws instead of returning.
  Text type_line(const std::vector<Key>& keys) {
    queue_keys(keys);
    return edit_line(m);
  }

  bool cell_is_all(int row, int column, std::uint8_t index) const {
    // Rows and columns count from 1 and pixels from 0, so row 1 starts at pixel row 0.
    for (int y = (row - 1) * cell_height; y < row * cell_height; ++y)
      for (int x = (column - 1) * cell_width; x < column * cell_width; ++x)
        if (pixel_at(m.screen.pixels, x, y) != index) return false;
    return true;
  }

  // Checks that the editor waits at (row, column) with the input cursor shown on
  // that blank cell, then takes the cursor off so the rows read back as text.
  // While a scroll is pending (column 0) no cell shows the input cursor.
  void expect_waiting_at(int row, int column) {
    // A wrong position leaves the helper here, before the inversion below could disturb some other
    // cell.
    ASSERT_EQ(m.cursor, (TextCursor{row, column}));
    if (column == 0) return;
    EXPECT_TRUE(cell_is_all(row, column, 15)) << "no input cursor at " << row << "," << column;
    invert_char_cell(m, row, column);
  }

  HeadlessPlatform platform;
  Machine m{platform};
};

TEST_F(LineInput, AnswerFollowsThePromptAndTheRowEndsAfterEnter) {
  locate(m, 3, 10);
  queue_keys(typing("yes, no") + enter);
  // The answer stops at the comma although the whole line stays on the screen.
  EXPECT_EQ(input_line(m, "NAME"), "yes");
  // The input cursor is gone: the cell after the answer reads blank again.
  EXPECT_EQ(trimmed_text_row(m, 3), blanks(9) + "NAME? yes, no");
  EXPECT_EQ(m.cursor, (TextCursor{4, 1}));
}

TEST_F(LineInput, TypingStartsRightAfterTheQuestionMarkAndItsBlank) {
  locate(m, 4, 57);
  queue_keys(typing("-1.5") + enter);
  EXPECT_EQ(store_typed_double(m.failure, input_number(m, "A1 = ")), -1.5);
  // Index 56 is column 57. The prompt takes 5 columns and the question mark with its blank 2, so
  // typing starts at 57 + 7 = 64. The final blank shows that the input cursor is gone.
  EXPECT_EQ(text_row(m, 4).substr(56, 12), "A1 = ? -1.5 ");
  EXPECT_EQ(text_row(m, 4)[63], '-');  // column 64
  EXPECT_EQ(m.cursor, (TextCursor{5, 1}));
}

TEST_F(LineInput, NumberAnswerIsConverted) {
  queue_keys(typing("200") + enter);
  EXPECT_EQ(store_typed_float(m.failure, input_number(m, "N max= ")), 200.0f);
}

TEST_F(LineInput, EraseKeysOnAnEmptyLineChangeNothingOnTheScreen) {
  locate(m, 5, 1);
  write_text(m, "ABCDE");
  locate(m, 5, 4);
  const Framebuffer before = m.screen.pixels;

  // Nothing has been typed yet, so none of these keys may erase the C to the left, which was on
  // the screen before editing began.
  type_and_wait({backspace, left_arrow, esc});

  EXPECT_EQ(m.cursor, (TextCursor{5, 4}));
  // Only the input cursor differs, on the D it was shown over at the start.
  invert_char_cell(m, 5, 4);
  EXPECT_TRUE(m.screen.pixels == before);
}

TEST_F(LineInput, EnterOnAnEmptyLineRestoresTheCellUnderTheInputCursor) {
  locate(m, 6, 1);
  write_text(m, "XYZ");
  locate(m, 6, 2);
  // Taken before the input cursor is drawn over the Y, so the comparison fails if any trace of it
  // remains.
  const Framebuffer before = m.screen.pixels;
  EXPECT_EQ(type_line({enter}), "");
  EXPECT_TRUE(m.screen.pixels == before);
}

struct ReturnedTextCase {
  // Becomes part of the test's name, so it must be unique in its table and contain no blanks or
  // punctuation.
  const char* name;
  std::vector<Key> keys;  // Enter ends each
  Text expected;
};
// GoogleTest finds this by argument-dependent lookup and shows the case name instead of the raw
// bytes of the struct.
void PrintTo(const ReturnedTextCase& c, std::ostream* os) { *os << c.name; }

class ReturnedText : public LineInput, public testing::WithParamInterface<ReturnedTextCase> {};

TEST_P(ReturnedText, IsTheEditedLine) {
  EXPECT_EQ(type_line(GetParam().keys + enter), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    LineInput, ReturnedText,
    testing::Values(
        ReturnedTextCase{"Plain", typing("-2.25E1 x"), "-2.25E1 x"},
        ReturnedTextCase{"BackspaceDropsTheLastCharacter", typing("abc") + backspace + typing("d"),
                         "abd"},
        ReturnedTextCase{"LeftArrowActsAsBackspace",
                         typing("abc") + left_arrow + left_arrow + typing("z"), "az"},
        ReturnedTextCase{"OtherCursorAndFunctionKeysStoreCodeZero",
                         typing("a") + f1 + up_arrow + typing("b"), Text{'a', '\0', '\0', 'b'}},
        ReturnedTextCase{"ControlCharactersAreOrdinary", typing("\x03\t\x1a"), "\x03\t\x1a"},
        ReturnedTextCase{"EscClearsTheWholeLine", typing("12") + esc + typing("3"), "3"},
        ReturnedTextCase{"FullLineIgnoresMoreCharactersButTakesBackspace",
                         typing(std::string(255, 'a') + "b") + backspace + typing("c"),
                         std::string(254, 'a') + "c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineInput, EscOnAFullLineErasesItAndTypingStartsOverWhereItBegan) {
  locate(m, 10, 35);
  write_text(m, "ID? ");
  // 255 characters from column 39 fill rows 10 to 13.
  EXPECT_EQ(type_line(typing(std::string(255, 'q')) + esc + typing("ok") + enter), "ok");
  EXPECT_EQ(trimmed_text_row(m, 10), blanks(34) + "ID? ok");
  for (int row = 11; row <= 13; ++row) EXPECT_EQ(trimmed_text_row(m, row), "") << "row " << row;
  // The prompt ends in column 38 and "ok" fills 39 and 40. Unlike input_line, edit_line leaves the
  // cursor right after the text on Enter.
  EXPECT_EQ(m.cursor, (TextCursor{10, 41}));
}

// The editor's state while it waits: where the input cursor stands and what the
// rows show once it is taken off.
struct WaitingCase {
  const char* name;
  TextCursor start;
  std::vector<Key> keys;
  // Column 0 stands for a pending scroll.
  TextCursor waiting;
  // Rows not listed here are not checked.
  std::vector<std::pair<int, std::string>> trimmed_rows;
};
void PrintTo(const WaitingCase& c, std::ostream* os) { *os << c.name; }

class WaitingState : public LineInput, public testing::WithParamInterface<WaitingCase> {};

TEST_P(WaitingState, ShowsTheLineAndTheInputCursor) {
  const WaitingCase& c = GetParam();
  locate(m, c.start.row, c.start.column);
  type_and_wait(c.keys);
  expect_waiting_at(c.waiting.row, c.waiting.column);
  for (const auto& [row, text] : c.trimmed_rows)
    EXPECT_EQ(trimmed_text_row(m, row), text) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(
    LineInput, WaitingState,
    testing::Values(
        WaitingCase{"NothingTypedYet", {12, 30}, {}, {12, 30}, {{12, ""}}},
        WaitingCase{"AfterTypedCharacters", {2, 5}, typing("AB"), {2, 7}, {{2, "    AB"}}},
        WaitingCase{"CharacterInColumn80MovesToTheNextRow",
                    {7, 79},
                    typing("xy"),
                    {8, 1},
                    {{7, blanks(78) + "xy"}, {8, ""}}},
        WaitingCase{"BackspaceFromColumn1ErasesColumn80OfTheRowAbove",
                    {7, 79},
                    typing("xy") + backspace,
                    {7, 80},
                    {{7, blanks(78) + "x"}, {8, ""}}},
        WaitingCase{"CodeZeroShowsAsABlankGlyph",
                    {2, 1},
                    typing("a") + f1 + up_arrow + typing("b"),
                    {2, 5},
                    {{2, "a  b"}}},
        WaitingCase{"The256thCharacterIsNotShown",
                    {1, 1},
                    typing(std::string(255, 'a') + "b"),
                    {4, 16},
                    {{3, std::string(80, 'a')}, {4, std::string(15, 'a')}}},
        WaitingCase{"EscErasesAcrossRows",
                    {10, 75},
                    typing("abcdefghij") + esc,
                    {10, 75},
                    {{10, ""}, {11, ""}}},
        // Column 80 of row 29 leaves the scroll pending: no cell shows the input
        // cursor until the next key decides where the line goes on.
        WaitingCase{"ScrollPendingShowsNoInputCursor",
                    {29, 79},
                    typing("xy"),
                    {29, 0},
                    {{28, ""}, {29, blanks(78) + "xy"}}},
        WaitingCase{"BackspaceDoesThePendingScrollFirst",
                    {29, 79},
                    typing("xy") + backspace,
                    {28, 80},
                    {{27, ""}, {28, blanks(78) + "x"}, {29, ""}}},
        WaitingCase{"TypingDoesThePendingScrollFirst",
                    {29, 79},
                    typing("xyz"),
                    {29, 2},
                    {{28, blanks(78) + "xy"}, {29, "z"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A display that keeps the lines it hears.
class HearingPlatform : public HeadlessPlatform {
 public:
  using HeadlessPlatform::HeadlessPlatform;
  void hear_line(const Text& line) override { heard.push_back(line); }
  std::vector<Text> heard;
};

// The lines a reader of the screen hears: the prompt as the wait starts, the
// answer as Enter leaves it (not the keys that edited it), then what follows;
// a row of blanks says nothing.
TEST(HeardLines, ArePromptsAnswersAsEnteredAndFinishedRows) {
  HearingPlatform platform(
      {typing("-2.7") + backspace + backspace + typing("x") + esc + typing("-2") + enter});
  Machine m{platform};
  set_graphics_mode(m, site::set_graphics_mode);
  locate(m, 4, 57);
  EXPECT_EQ(input_line(m, "A1 = "), "-2");
  locate(m, 7, 55);
  print_text(m, "DA=");
  print_number(m, 3.0f);
  end_line(m);
  locate(m, 23, 55);
  print_text(m, blanks(24));
  end_line(m);
  locate(m, 27, 60);
  print_text(m, "mandel16 (GPL)");
  locate(m, 1, 1);
  EXPECT_EQ(platform.heard,
            (std::vector<Text>{"A1 = ? ", "A1 = ? -2", "DA= 3 ", "mandel16 (GPL)"}));
}

}  // namespace
}  // namespace mandel16
