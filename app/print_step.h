#pragma once

#include "core/text.h"
#include "screen/text_output.h"

namespace mandel16 {

struct Machine;

// One print step of the program at a fixed cell: locate, the text, a line end.
inline void show_at(Machine& m, int row, int column, const Text& text) {
  locate(m, row, column);
  print_text(m, text);
  end_line(m);
}

}  // namespace mandel16
