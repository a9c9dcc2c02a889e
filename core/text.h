#pragma once

#include <string>

namespace mandel16 {

// A text is a sequence of 8-bit character codes of code page 437 with a length.
// No code has a control meaning, and equality is exact (same length, same codes),
// which is what std::string's operator== gives.
using Text = std::string;

}  // namespace mandel16
