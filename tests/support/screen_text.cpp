/*
 * Rebuilds a row's text from the pixels, cell by cell; trimming a wholly blank row erases
 * everything, since npos + 1 is 0.
 */
#include "tests/support/screen_text.h"

#include "tools/replay/screen_reading.h"

namespace mandel16 {

std::string text_row(const Machine& m, int row) {
  std::string text;
  for (int column = 1; column <= text_columns; ++column) {
    text += static_cast<char>(shown_code(m.screen.pixels, row, column).value_or('?'));
  }
  return text;
}

std::string trimmed_text_row(const Machine& m, int row) {
  std::string text = text_row(m, row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace mandel16
