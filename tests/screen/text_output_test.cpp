/*
 * Drives text output on an 80-column grid, then checks where the characters landed by reading rows
 * back from the screen's pixels and comparing the cursor. Each test starts on a fresh machine
 * already in graphics mode, places the cursor with locate, writes text, numbers or line ends, and
 * inspects the result. ScrollPending adds a filled row 29, which leaves the cursor in column 0:
 * the mark of a scroll that waits for the next output. Scrolling moves the rows down to 29, while
 * row 30 stays put.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/site_numbers.h"
#include "platform/headless_platform.h"
#include "screen/graphics_screen.h"
#include "screen/machine.h"
#include "screen/text_output.h"
#include "tests/support/program_end.h"
#include "tests/support/screen_text.h"

namespace mandel16 {
namespace {

using test_support::report_of_end;

// The text of `length` characters "0123456789012...".
Text digits(int length) {
  Text text;
  for (int i = 0; i < length; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

// `text` starting at `column` of an otherwise blank row.
std::string row_with(int column, const std::string& text) {
  // Columns count from 1, so column 1 adds no blanks; column 0 would ask for a string of negative
  // length.
  return std::string(column - 1, ' ') + text;
}

class TextOutput : public testing::Test {
 protected:
  TextOutput() { set_graphics_mode(m, site::set_graphics_mode); }

  std::string row(int r) const { return trimmed_text_row(m, r); }

  // Must stay declared before the machine, which is constructed from it: members are initialised
  // in declaration order.
  HeadlessPlatform platform;
  Machine m{platform};
};

TEST_F(TextOutput, WriteTextDrawsEveryCodeAsAGlyph) {
  locate(m, 3, 10);
  // All five codes take a cell, control codes included, so the cursor moves from column 10 to 15.
  write_text(m, "a\r\n\bz");
  EXPECT_EQ(row(3), row_with(10, "a\r\n\bz"));
  EXPECT_EQ(m.cursor, (TextCursor{3, 15}));
}

TEST_F(TextOutput, FitRuleMovesAnItemThatWouldPassColumn80) {
  struct Case {
    int column;
    int length;
    TextCursor start;  // where the item's first character lands
  };
  const Case cases[] = {
      {78, 3, {5, 78}},  // ends exactly in column 80
      {79, 3, {6, 1}},   // 79 + 3 - 1 = 81
      {1, 80, {5, 1}},   // a whole row
      {2, 80, {6, 1}},   // one more than the rest of the row
      {2, 81, {5, 2}},   // longer than a row: never moved
  };
  for (const Case& c : cases) {
    clear_screen(m);
    locate(m, 5, c.column);
    print_text(m, digits(c.length));
    // An item that wraps shows only its first part here: 81 characters from column 2 leave 80 - 2
    // + 1 = 79 on row 5.
    const int first_row_length = std::min(c.length, text_columns - c.start.column + 1);
    EXPECT_EQ(row(c.start.row), row_with(c.start.column, digits(first_row_length)))
        << "column " << c.column << ", length " << c.length;
    // A moved item must leave nothing behind on the row where the cursor stood.
    if (c.start.row == 6) {
      EXPECT_EQ(row(5), "");
    }
  }
}

TEST_F(TextOutput, EmptyItemIsNeverMoved) {
  locate(m, 5, 80);
  print_text(m, "");
  EXPECT_EQ(m.cursor, (TextCursor{5, 80}));
}

TEST_F(TextOutput, ItemEndingInColumn80WrapsTheCursor) {
  locate(m, 5, 78);
  print_text(m, "abc");
  EXPECT_EQ(m.cursor, (TextCursor{6, 1}));
}

TEST_F(TextOutput, LongTextStartsAtTheCursorAndWraps) {
  locate(m, 3, 50);
  print_text(m, digits(100));
  // Columns 50 to 80 hold 31 characters; the other 69 fill row 4 and leave the cursor in column
  // 70.
  EXPECT_EQ(row(3), row_with(50, digits(31)));
  EXPECT_EQ(row(4), digits(100).substr(31));
  EXPECT_EQ(m.cursor, (TextCursor{4, 70}));
}

TEST_F(TextOutput, FullRowThenLineEndLeavesAnEmptyRow) {
  locate(m, 5, 1);
  print_text(m, digits(80));
  end_line(m);
  // The full row has already wrapped the cursor to row 6, so the line end moves on from there to
  // row 7.
  EXPECT_EQ(m.cursor, (TextCursor{7, 1}));
  EXPECT_EQ(row(5), digits(80));
  EXPECT_EQ(row(6), "");
}

TEST_F(TextOutput, FullRowOnRow29ThenLineEndScrollsTwice) {
  locate(m, 29, 1);
  print_text(m, digits(80));
  EXPECT_EQ(m.cursor.column, 0);  // the first scroll is still pending
  EXPECT_EQ(row(29), digits(80));
  end_line(m);
  EXPECT_EQ(m.cursor, (TextCursor{29, 1}));
  // Two scrolls carry the text from row 29 to 27: the pending one, then the line end's own.
  EXPECT_EQ(row(27), digits(80));
  EXPECT_EQ(row(28), "");
  EXPECT_EQ(row(29), "");
}

TEST_F(TextOutput, WrapFromRow29ScrollsAndContinuesOnRow29) {
  locate(m, 29, 75);
  write_text(m, "abcdefghij");
  EXPECT_EQ(row(28), row_with(75, "abcdef"));
  EXPECT_EQ(row(29), "ghij");
  EXPECT_EQ(m.cursor, (TextCursor{29, 5}));
}

TEST_F(TextOutput, WrapFromRow30ScrollsOnlyTheRowsAbove) {
  locate(m, 28, 1);
  write_text(m, "above");
  locate(m, 30, 75);
  write_text(m, "abcdefghij");
  // One scroll lifts this from row 28 to 27, while the text begun on row 30 keeps its place and
  // continues on row 29.
  EXPECT_EQ(row(27), "above");
  EXPECT_EQ(row(29), "ghij");
  EXPECT_EQ(row(30), row_with(75, "abcdef"));
  EXPECT_EQ(m.cursor, (TextCursor{29, 5}));
}

TEST_F(TextOutput, LineEndOnRows29And30ScrollsToRow29) {
  for (const int start_row : {29, 30}) {
    clear_screen(m);
    locate(m, 29, 1);
    write_text(m, "row 29");
    locate(m, 30, 1);
    write_text(m, "row 30");
    locate(m, start_row, 10);
    end_line(m);
    EXPECT_EQ(m.cursor, (TextCursor{29, 1})) << "from row " << start_row;
    EXPECT_EQ(row(28), "row 29") << "from row " << start_row;
    EXPECT_EQ(row(29), "") << "from row " << start_row;
    EXPECT_EQ(row(30), "row 30") << "from row " << start_row;
  }
}

class ScrollPending : public TextOutput {
 protected:
  ScrollPending() {
    // Ten characters from column 71 end exactly in column 80, which leaves the scroll pending.
    locate(m, 29, 71);
    write_text(m, "0123456789");
  }
};

TEST_F(ScrollPending, NothingScrollsUntilTheNextOutput) {
  EXPECT_EQ(m.cursor, (TextCursor{29, 0}));
  EXPECT_EQ(row(29), row_with(71, "0123456789"));
  // Empty text does not count as output, so the scroll stays pending.
  write_text(m, "");
  EXPECT_EQ(m.cursor, (TextCursor{29, 0}));
  EXPECT_EQ(row(29), row_with(71, "0123456789"));
}

TEST_F(ScrollPending, LocateCancelsTheScroll) {
  // Placing the cursor replaces the column 0 mark, so the next write finds no scroll to carry out.
  locate(m, 10, 1);
  write_text(m, "x");
  EXPECT_EQ(row(29), row_with(71, "0123456789"));
  EXPECT_EQ(row(10), "x");
  EXPECT_EQ(m.cursor, (TextCursor{10, 2}));
}

TEST_F(ScrollPending, NextTextGetsAFreshRow29WithoutTheFitRule) {
  print_text(m, digits(80));  // column 0 counts as 0: the item is not moved
  // Only the earlier scroll has run by now; the new full row leaves another one pending.
  EXPECT_EQ(row(28), row_with(71, "0123456789"));
  EXPECT_EQ(row(29), digits(80));
  EXPECT_EQ(m.cursor, (TextCursor{29, 0}));
}

TEST_F(ScrollPending, LineEndScrollsOnceForThePendingScrollAndOnceForItself) {
  end_line(m);
  EXPECT_EQ(row(27), row_with(71, "0123456789"));
  EXPECT_EQ(m.cursor, (TextCursor{29, 1}));
}

TEST_F(TextOutput, LocateAcceptsTheWholeGrid) {
  locate(m, 30, 80);
  EXPECT_EQ(m.cursor, (TextCursor{30, 80}));
  locate(m, 1, 1);
  EXPECT_EQ(m.cursor, (TextCursor{1, 1}));
}

TEST_F(TextOutput, LocateOutsideTheGridFailsAndLeavesTheCursor) {
  // Each limit is passed by one, plus a negative row. Column 0 is refused here even though the
  // cursor itself holds it while a scroll is pending.
  const TextCursor refused[] = {{0, 1}, {31, 1}, {1, 0}, {1, 81}, {-1, 40}};
  locate(m, 7, 9);
  for (const TextCursor& cell : refused) {
    EXPECT_EQ(report_of_end([&] { locate(m, cell.row, cell.column); }), "Error 5 at pgm-ctr: 151")
        << cell.row << ", " << cell.column;
    EXPECT_EQ(m.cursor, (TextCursor{7, 9}));
  }
}

TEST_F(TextOutput, NumberFollowsItsLabelWithSignPositionAndTrailingBlank) {
  locate(m, 5, 55);
  print_text(m, "DA=");
  print_number(m, 3.0f);
  // Reads the untrimmed row, since trimming would hide the number's trailing blank; offset 54 is
  // column 55.
  EXPECT_EQ(text_row(m, 5).substr(54, 6), "DA= 3 ");
  EXPECT_EQ(m.cursor, (TextCursor{5, 61}));
}

TEST_F(TextOutput, NumberWidthChoosesTheDigitCount) {
  // The argument's type decides: a float shows seven digits here, the double below fifteen.
  print_number(m, 1.0f / 3.0f);
  end_line(m);
  print_number(m, 1.0 / 3.0);
  end_line(m);
  print_number(m, -1.25);
  EXPECT_EQ(row(1), " .3333333");
  EXPECT_EQ(row(2), " .333333333333333");
  EXPECT_EQ(row(3), "-1.25");
}

TEST_F(TextOutput, NumberTextCountsWholeForTheFitRule) {
  locate(m, 5, 79);
  print_number(m, 3.0f);  // " 3 " would end in column 81
  EXPECT_EQ(row(5), "");
  EXPECT_EQ(row(6), " 3");
  // The trailing blank, trimmed from the row's text, still moves the cursor to column 4.
  EXPECT_EQ(m.cursor, (TextCursor{6, 4}));
}

TEST_F(TextOutput, NonFiniteNumberWritesNothingAndFailsWithOverflow) {
  locate(m, 4, 4);
  const Framebuffer before = m.screen.pixels;
  EXPECT_EQ(report_of_end([&] { print_number(m, std::numeric_limits<float>::infinity()); }),
            "Error 6 at pgm-ctr: 157");
  EXPECT_EQ(report_of_end([&] { print_number(m, -std::numeric_limits<double>::infinity()); }),
            "Error 6 at pgm-ctr: 157");
  EXPECT_EQ(report_of_end([&] { print_number(m, std::nan("")); }), "Error 6 at pgm-ctr: 157");
  // Comparing the whole screen also catches a stray glyph away from the cursor.
  EXPECT_EQ(m.screen.pixels, before);
  EXPECT_EQ(m.cursor, (TextCursor{4, 4}));
}

}  // namespace
}  // namespace mandel16
