#include "screen/text_output.h"

#include <cmath>

#include "core/site_numbers.h"
#include "screen/char_cells.h"
#include "screen/machine.h"
#include "screen/number_format.h"

namespace mandel16 {
namespace {

// A cursor in column 0 still owes the scroll that makes room for the next
// character (the last one filled column 80 of row 29 or 30); this pays it.
void do_pending_scroll(Machine& m) {
  if (m.cursor.column != 0) return;
  scroll_text_area(m);
  m.cursor = TextCursor{last_scrolling_row, 1};
}

// The platform hears a line once the cursor leaves its row; blanks alone say nothing.
void finish_written_line(Machine& m) {
  if (m.line_written.find_first_not_of(' ') != Text::npos) m.platform.hear_line(m.line_written);
  m.line_written.clear();
}

void print_formatted_number(Machine& m, double value, int significant_digits) {
  if (!std::isfinite(value)) raise_failure(m.failure, overflow, site::print_number);
  print_text(m, format_number(value, significant_digits));
}

}  // namespace

void locate(Machine& m, int row, int column) {
  if (row < 1 || row > text_rows || column < 1 || column > text_columns)
    raise_failure(m.failure, illegal_argument, site::locate);
  finish_written_line(m);
  m.cursor = TextCursor{row, column};
}

void write_text(Machine& m, const Text& text) {
  if (text.empty()) return;
  m.line_written += text;
  do_pending_scroll(m);
  TextCursor& cursor = m.cursor;
  for (std::size_t i = 0; i < text.size(); ++i) {
    draw_char_cell(m, cursor.row, cursor.column, static_cast<std::uint8_t>(text[i]));
    if (++cursor.column <= text_columns) continue;
    cursor.column = 1;
    if (++cursor.row <= last_scrolling_row) continue;
    cursor.row = last_scrolling_row;
    // After the text's last character the scroll waits for the next output.
    if (i + 1 < text.size())
      scroll_text_area(m);
    else
      cursor.column = 0;
  }
}

void end_line(Machine& m) {
  finish_written_line(m);
  do_pending_scroll(m);
  m.cursor.column = 1;
  if (++m.cursor.row > last_scrolling_row) {
    m.cursor.row = last_scrolling_row;
    scroll_text_area(m);
  }
}

void print_text(Machine& m, const Text& text) {
  // An item that would run past column 80 starts on a new row, unless no row
  // could hold it. While a scroll is pending the column counts as 0, so the
  // item is never moved: the pending scroll gives it a fresh row.
  const std::size_t length = text.size();
  if (length <= text_columns && m.cursor.column + static_cast<int>(length) - 1 > text_columns)
    end_line(m);
  write_text(m, text);
}

void print_number(Machine& m, float value) {
  print_formatted_number(m, value, float_significant_digits);
}

void print_number(Machine& m, double value) {
  print_formatted_number(m, value, double_significant_digits);
}

}  // namespace mandel16
