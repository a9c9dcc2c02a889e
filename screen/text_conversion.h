#pragma once

#include <cstddef>

#include "core/text.h"
#include "core/typed_number.h"

namespace mandel16 {

// The number a typed line begins with (decimal or one of the &H, &O, &Q, &B, &
// radix forms), 0 when it begins with none; the rest of the line is ignored. The
// caller stores it at its field's width (store_typed_double, store_typed_float).
TypedNumber parse_number(const Text& line);

// The text answer contained in a typed line: after leading blanks, either the
// quoted text or the text up to the first comma.
Text take_text_field(const Text& line);

// The first `count` characters of the text, or the whole text when it is shorter.
Text left_text(const Text& text, std::size_t count);

// The text with its lower-case letters (code page 437) made upper-case.
Text upper_case(const Text& text);

}  // namespace mandel16
