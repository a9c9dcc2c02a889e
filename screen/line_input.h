#pragma once

#include "core/text.h"
#include "core/typed_number.h"

namespace mandel16 {

struct Machine;

// Shows the prompt and "? ", reads one typed line and returns the number it
// begins with, which the caller stores at its field's width.
TypedNumber input_number(Machine& m, const Text& prompt);

// The same, returning the text answer of the typed line.
Text input_line(Machine& m, const Text& prompt);

// Reads and echoes one typed line at the text cursor (0 to 255 characters), with
// the input cursor shown by inverting the cell at the text cursor.
Text edit_line(Machine& m);

}  // namespace mandel16
