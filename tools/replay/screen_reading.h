#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/framebuffer.h"

namespace mandel16 {

// The character code whose glyph the cell (row 1-30, column 1-80) shows
// exactly, drawn in the text colour 15 on index 0; nothing when the cell shows
// no glyph. Codes that share a shape read as the first of them, the printable
// ASCII characters before all others (so the blank reads as 32, not 0 or 255).
std::optional<std::uint8_t> shown_code(const Framebuffer& pixels, int row, int column);

// The 30 rows of the text grid as UTF-8, each row ended by a line end and
// without trailing blanks: every cell that shows a glyph as that glyph's
// Unicode character (the blank glyphs 0, 32 and 255 as a space), a cell that
// shows no glyph as a space when all its pixels are 0, else as U+FFFD.
std::string screen_text(const Framebuffer& pixels);

}  // namespace mandel16
