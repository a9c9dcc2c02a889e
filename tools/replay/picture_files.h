#pragma once

#include <cstdio>

#include "screen/framebuffer.h"

namespace mandel16 {

// The screen as a 640 x 480 palette PNG: 4 bits a pixel, the pixel's palette
// index, and the screen's 16 colours as the PNG's palette. Throws
// std::runtime_error when the file cannot be written.
void write_palette_png(const Framebuffer& pixels, std::FILE* file);

// The screen's palette indices as a binary PGM (P5, maxval 15): one byte a
// pixel, row by row from the top-left corner. Throws std::runtime_error when
// the file cannot be written.
void write_index_pgm(const Framebuffer& pixels, std::FILE* file);

}  // namespace mandel16
