#pragma once

#include <string>

#include "screen/machine.h"

namespace mandel16 {

// Reads a text row (1-30) back from the screen's pixels: the 80 character codes
// whose glyphs, in the text colour 15 on index 0, the cells show exactly. A blank
// cell reads as a blank; a cell that matches no glyph reads as '?'.
std::string text_row(const Machine& m, int row);

// A row's text without its trailing blanks, for compact expectations.
std::string trimmed_text_row(const Machine& m, int row);

}  // namespace mandel16
