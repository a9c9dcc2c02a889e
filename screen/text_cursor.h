#pragma once

namespace mandel16 {

// Where the next character goes on the 80 x 30 text grid. Column 0 means a
// scroll is pending: the last character filled column 80 of row 29 or 30, and
// the scroll that makes room for the next one has not been done yet.
struct TextCursor {
  int row = 1;
  int column = 1;
  bool operator==(const TextCursor&) const = default;
};

inline constexpr int text_rows = 30;
// Rows 1 to this scroll; no wrap and no line end ever moves the cursor onto
// the last row, and a pending scroll leaves it here.
inline constexpr int last_scrolling_row = text_rows - 1;
inline constexpr int text_columns = 80;
inline constexpr int cell_width = 8;
inline constexpr int cell_height = 16;

}  // namespace mandel16
