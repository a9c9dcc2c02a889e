#pragma once

#include "core/text.h"

namespace mandel16 {

struct Machine;

// Moves the text cursor; a row outside 1-30 or a column outside 1-80 fails at
// once. Here and at a line end the platform hears the text written since the
// cursor last moved so (Platform::hear_line), unless it is blank.
void locate(Machine& m, int row, int column);

// Writes an item at the text cursor, first moving to a new row when it would
// not fit in the rest of the current one (the fit rule).
void print_text(Machine& m, const Text& text);

// Writes a number in the display format as print_text writes an item. An
// infinite or NaN value writes nothing and fails at once with the overflow code.
void print_number(Machine& m, float value);
void print_number(Machine& m, double value);

// Moves the text cursor to column 1 of the next row, scrolling when that would be
// row 30 or beyond.
void end_line(Machine& m);

// Writes the characters at the text cursor with wrap and scroll, without the fit
// rule; the prompts and the echo of typed characters use it.
void write_text(Machine& m, const Text& text);

}  // namespace mandel16
