#include "screen/line_input.h"

#include <cstddef>

#include "core/key.h"
#include "core/pc_scan_codes.h"
#include "screen/char_cells.h"
#include "screen/keyboard.h"
#include "screen/machine.h"
#include "screen/text_conversion.h"
#include "screen/text_output.h"

namespace mandel16 {

namespace {

constexpr std::size_t longest_line = 255;

// Shows or removes the input cursor: the cell at the text cursor, inverted.
// While a scroll is pending (column 0) the typing position is no cell yet, so no
// cell is inverted at all; showing and removing both do nothing there, which
// keeps a later scroll from carrying an inverted cell up the screen.
void toggle_input_cursor(Machine& m) {
  if (m.cursor.column != 0) invert_char_cell(m, m.cursor.row, m.cursor.column);
}

// One cell back: to the column before, from column 1 to column 80 of the row
// above, never before row 1, column 1. A pending scroll is done first, so the
// move lands on column 80 of row 28, where the last character now stands.
void move_back_one_cell(Machine& m) {
  TextCursor& cursor = m.cursor;
  if (cursor.column == 0) {
    scroll_text_area(m);
    cursor = {last_scrolling_row, 1};
  }
  if (cursor.column > 1) {
    --cursor.column;
  } else if (cursor.row > 1) {
    --cursor.row;
    cursor.column = text_columns;
  }
}

// Drops the last typed character and blanks its cell through the same writer
// that echoed it, leaving the text cursor on that cell.
void erase_last_character(Machine& m, Text& line) {
  line.pop_back();
  move_back_one_cell(m);
  write_text(m, " ");
  move_back_one_cell(m);
}

bool is_erase_key(const Key& key) {
  return key.code == key_backspace || (key.code == 0 && key.scan == pc_scan::left);
}

// Writes the prompt and "? ", reads the answer line and ends its row. The
// platform hears the prompt as the wait for its answer starts, and the prompt
// with the answer as it stands when Enter ends it, whatever the editing wrote.
Text read_answer(Machine& m, const Text& prompt) {
  write_text(m, prompt);
  write_text(m, "? ");
  const Text asked = m.line_written;
  m.platform.hear_line(asked);
  Text line = edit_line(m);
  m.line_written = asked + line;
  end_line(m);
  return line;
}

}  // namespace

TypedNumber input_number(Machine& m, const Text& prompt) {
  return parse_number(read_answer(m, prompt));
}

Text input_line(Machine& m, const Text& prompt) { return take_text_field(read_answer(m, prompt)); }

Text edit_line(Machine& m) {
  Text line;
  toggle_input_cursor(m);
  for (;;) {
    const Key key = wait_for_key(m);
    if (key.code == key_enter) {
      toggle_input_cursor(m);
      return line;
    }
    if (is_erase_key(key) || key.code == key_esc) {
      if (line.empty()) continue;
      toggle_input_cursor(m);
      do {
        erase_last_character(m, line);
      } while (key.code == key_esc && !line.empty());
    } else {
      if (line.size() == longest_line) continue;
      // Every other key is a character, control codes included; keys without a
      // character (the other cursor keys, the function keys) store code 0. The
      // echo replaces the whole cell, input cursor and all.
      const char typed = static_cast<char>(key.code);
      line += typed;
      write_text(m, Text(1, typed));
    }
    toggle_input_cursor(m);
  }
}

}  // namespace mandel16
